#pragma once

#include <QString>
#include <stdexcept>

// The failure of every reader of received or stored input: malformed input, with one short message
// that names what broke, never the input itself. A reader that throws it has returned nothing, never
// a partial result.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};
