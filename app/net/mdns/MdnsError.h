#pragma once

#include <stdexcept>

// A failure reported by Avahi, with Avahi's own text.
class MdnsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static MdnsError fromCode(int code);
};
