#pragma once

#include <QString>
#include <stdexcept>

// The failure of every strict reader: malformed input, with one short fixed message. A reader that
// throws it has returned nothing, never a partial result.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const char* message)
        : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};
