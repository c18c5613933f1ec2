#pragma once

#include "net/discovery/RegisterDto.h"
#include "session/model/SessionPermissions.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A host's answer to a controller that asks whether a session can start.
struct PreflightReply {
    QString protocolVersion = ::protocolVersion;
    bool captureAvailable = true;
    bool busy = false;
    std::optional<bool> hasCamera; // absent when the peer may not view the webcam
    SessionPermissions permissions;

    friend bool operator==(const PreflightReply&, const PreflightReply&) = default;

    // protocolVersion, captureAvailable, busy, hasCamera (left out when absent), permissions, then
    // the constant supports, maxPreview and limits objects.
    QByteArray toJson() const;
};
