#pragma once

#include <QString>
#include <stdexcept>

// How a request to a peer failed before a reply arrived; callers map each kind to their own codes.
class PeerRequestError : public std::runtime_error {
public:
    enum class Kind { connectTimeout, sendTimeout, receiveTimeout, connectionFailed, untrusted, cancelled };

    PeerRequestError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString())
        , kind_(kind) {}

    Kind kind() const { return kind_; }
    bool isTimeout() const {
        return kind_ == Kind::connectTimeout || kind_ == Kind::sendTimeout || kind_ == Kind::receiveTimeout;
    }

private:
    Kind kind_;
};
