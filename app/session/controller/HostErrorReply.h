#pragma once

#include <QByteArray>
#include <stdexcept>

// A reply of the host that is not a success, thrown so that it maps like any other failure.
class HostErrorReply : public std::runtime_error {
public:
    HostErrorReply(int status, QByteArray body)
        : std::runtime_error("peer error reply")
        , status_(status)
        , body_(std::move(body)) {}

    int status() const { return status_; }
    const QByteArray& body() const { return body_; }

private:
    int status_;
    QByteArray body_;
};
