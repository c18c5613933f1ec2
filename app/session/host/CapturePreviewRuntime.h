#pragma once

#include "core/async/Completion.h"
#include "core/async/SerialQueue.h"
#include "core/log/PreviewTrace.h"
#include "session/cameras/SessionCameraRuntime.h"
#include "session/capture/CameraService.h"
#include "session/host/CommandReplyCache.h"
#include "session/host/ControllerPushQueue.h"
#include "session/host/LaterDeleted.h"
#include "session/model/IceCandidateDto.h"
#include "session/webrtc/PeerConnection.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

// The working values of the preview health check and of the statistics pass.
struct PreviewHealthValues {
    std::optional<qint64> previousCameraFrames;
    std::optional<qint64> previousFramesEncoded;
    std::optional<qint64> previousPacketsSent;
    int stallCount = 0;
    bool reapplied = false; // the sender parameters were applied again once since the last change
    bool healthBusy = false;
    bool statsBusy = false;

    // Forgets the previous samples and the stall count.
    void reset() {
        previousCameraFrames.reset();
        previousFramesEncoded.reset();
        previousPacketsSent.reset();
        stallCount = 0;
    }
};

// The mutable companion of a host session, made empty when the session is accepted and shared by
// every copy of its slot: its trace, camera, peer connection, timers, candidate queues and
// remembered command replies. `closed` is set once when it is torn down; from then on nothing of
// it is started again.
struct CapturePreviewRuntime {
    std::shared_ptr<PreviewTrace> trace;
    // Shared with the operations under way on them, which keep them alive until they are done.
    std::shared_ptr<CameraService> camera;
    // The session's cameras under their public ids, the open capture and the preview in force, as
    // the webcam switch reads and changes them.
    std::shared_ptr<SessionCameraRuntime> cameras = std::make_shared<SessionCameraRuntime>();
    std::shared_ptr<PeerConnection> peerConnection;
    std::optional<QString> senderId; // the preview's video sender, once negotiated
    std::shared_ptr<void> pinHold;   // keeps the controller's certificate pinned for the session

    QList<IceCandidateDto> pendingRemoteCandidates;
    QList<IceCandidateDto> pendingLocalCandidates;
    int remoteCandidateCount = 0;
    bool remoteDescriptionSet = false;
    // The peer connection itself left "connected" since the session last previewed. Only then do
    // frames flowing again prove that the controller is back: after a failed push or candidate post
    // the encoder goes on sending to wherever the controller was, whether it is there or not.
    bool transportLost = false;
    QMap<QString, double> previousStats;
    PreviewHealthValues health;

    SerialQueue commandChain;
    CommandReplyCache commandReplies;
    std::optional<ControllerPushQueue> pushes;
    SerialQueue candidatePosts;
    // Set while a recording starts or stops, so that the end of the session can wait for it.
    std::optional<Completion> recordingStart;
    std::optional<Completion> recordingStop;
    // Set once the end sequence runs; a second end waits for it.
    std::optional<Completion> ending;

    LaterDeleted<QTimer> recordingTimer;
    LaterDeleted<QTimer> reconnectTimer;
    LaterDeleted<QTimer> negotiationTimer;
    LaterDeleted<QTimer> statsTimer;
    LaterDeleted<QTimer> healthTimer;
    QMetaObject::Connection cameraEvents;

    bool closed = false;

    CameraService::HandlePtr capture() const { return cameras->capture; }
};
