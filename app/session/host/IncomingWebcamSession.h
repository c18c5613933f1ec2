#pragma once

#include "core/wire/Instant.h"
#include "net/discovery/Device.h"
#include "session/model/CameraDescriptor.h"
#include "session/model/SessionStateDocument.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct CapturePreviewRuntime;

// A controller viewing this computer's webcam: the host's slot of the engine. The value is
// immutable like the engine's whole state; a change publishes a copy with the document, the camera
// list or the reconnect time replaced. What changes all the time (timers, camera, peer connection,
// remembered command replies) lives in the runtime, which every copy shares.
struct IncomingWebcamSession {
    static constexpr qsizetype maxCameras = 32;

    QString sessionId;
    QString sessionToken;       // the bearer token both sides present in this session
    QString transferLeaseToken; // handed to the transfer layer
    Device controller;          // where the controller is reached, and who it is
    QString incomingPairId;     // our id for the controller; it sends it as "x-webcam-pair-id"
    QString outgoingPairId;     // the controller's id for us; we send it as "x-webcam-pair-id"
    int controllerPort = 0;
    SessionStateDocument state;
    QList<CameraDescriptor> cameras;
    Instant createdAt;
    std::optional<Instant> reconnectSince;
    std::shared_ptr<CapturePreviewRuntime> runtime;
};
