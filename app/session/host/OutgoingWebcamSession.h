#pragma once

#include "core/wire/Instant.h"
#include "net/discovery/Device.h"
#include "session/model/CameraDescriptor.h"
#include "session/model/SessionStateDocument.h"
#include "session/model/WebcamSessionPhase.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct ControllerPreviewRuntime;

// This installation viewing a host's webcam: the controller's slot of the engine. Immutable like the
// engine's whole state; a change publishes a copy. What changes all the time (peer connection,
// renderer, timers, candidate queues) lives in the runtime, which every copy shares.
struct OutgoingWebcamSession {
    QString sessionId;
    QString sessionToken; // the bearer token both sides present in this session
    QString
        leaseTokenHash; // lower-case hex SHA-256 of the transfer lease token; the token itself is not kept
    Device host;
    QString outgoingPairId;     // the host's id for us; we send it as "x-webcam-pair-id"
    QString incomingPairId;     // our id for the host; it sends it back as "x-webcam-pair-id"
    SessionStateDocument state; // the host's last accepted document (a placeholder before its answer)
    WebcamSessionPhase phase = WebcamSessionPhase::connecting;
    bool previewing = false;
    bool starting = true;
    QList<QString> pendingArtifactIds; // the host's artifacts we still follow
    std::optional<QString> viewedArtifactId;
    bool mirror = false;
    qint64 lastRevision = 0;
    Instant createdAt;
    std::optional<Instant> reconnectSince;
    QList<CameraDescriptor> cameras;
    std::shared_ptr<ControllerPreviewRuntime> runtime;
};
