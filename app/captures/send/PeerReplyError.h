#pragma once

#include "net/client/PeerReply.h"

#include <QJsonValue>
#include <stdexcept>

// A peer answered with a status other than 2xx; keeps the status and the decoded body (a JSON object
// stays a map; anything unreadable is null).
class PeerReplyError : public std::runtime_error {
public:
    explicit PeerReplyError(const PeerReply& reply);

    int status() const { return status_; }
    const QJsonValue& body() const { return body_; }

private:
    int status_;
    QJsonValue body_;
};

// The reply when it is a success (2xx); throws PeerReplyError otherwise.
PeerReply requirePeerSuccess(const PeerReply& reply);
