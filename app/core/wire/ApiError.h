#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

// An error meant for a peer: an HTTP status and one of the stable error codes. Session and transfer
// logic throw it; the server answers it as {"message": code, "code": code}. Its text, where logs and
// messages name it, is "Webcam protocol failure (" + code + ")".
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const QString& code)
        : std::runtime_error(("Webcam protocol failure (" + code + u')').toStdString())
        , status_(status)
        , code_(code) {}

    int status() const { return status_; }
    const QString& code() const { return code_; }

private:
    int status_;
    QString code_;
};

// The error that a peer's failed reply stands for: its status (409 without one) and the body's "code"
// when the body is an object holding a stable code; any other reply reads as 409 "session-not-ready".
ApiError apiErrorFromPeerReply(std::optional<int> status, const QJsonValue& body);
