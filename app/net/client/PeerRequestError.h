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

    // The error of that kind for the request to `url`, with `detail` in brackets when there is one.
    static PeerRequestError of(Kind kind, const QString& url, const QString& detail = {}) {
        static const char* const names[] = {"connect time-out",  "send time-out",         "receive time-out",
                                            "connection failed", "untrusted certificate", "cancelled"};
        QString text = QString::fromLatin1(names[int(kind)]);
        if (!detail.isEmpty())
            text += QStringLiteral(" (") + detail + u')';
        return PeerRequestError(kind, text + QStringLiteral(": ") + url);
    }

    Kind kind() const { return kind_; }
    bool isTimeout() const {
        return kind_ == Kind::connectTimeout || kind_ == Kind::sendTimeout || kind_ == Kind::receiveTimeout;
    }

private:
    Kind kind_;
};
