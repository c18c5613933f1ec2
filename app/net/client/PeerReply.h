#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// A reply of a peer, whatever its status.
struct PeerReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool isSuccess() const { return status >= 200 && status < 300; }
};
