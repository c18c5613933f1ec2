#pragma once

#include <stdexcept>

// A failure of this device's identity: a stored entry missing or unreadable, a key that cannot be
// sealed, or the cryptography library refusing an operation.
class IdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
