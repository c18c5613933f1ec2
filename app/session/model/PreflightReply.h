#pragma once

#include "net/discovery/RegisterDto.h"
#include "session/model/SessionPermissions.h"

#include <QByteArray>
#include <QJsonValue>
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

// The strict reader of a host's preflight answer, stopping at the first failure in this order: exactly
// the seven keys and an optional hasCamera ("Invalid object shape"); protocolVersion "V10" ("Invalid
// protocol version"); supports, photo then video, both true ("Unsupported capture capabilities");
// maxPreview 1920 x 1080 ("Invalid preview limit") at 1..30 fps; the limits; captureAvailable, busy,
// hasCamera; the permissions. The supports, preview and limits are checked, not kept.
PreflightReply parsePreflightReply(const QJsonValue& value);
