#pragma once

#include "core/WebcamFrameRate.h"
#include "core/WebcamPreviewCodec.h"
#include "core/log/PreviewTrace.h"
#include "session/host/LaterDeleted.h"
#include "session/model/IceCandidateDto.h"
#include "session/webrtc/PeerConnection.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

// The mutable companion of the session this installation views, made when its start publishes the
// slot and shared by every copy of the slot: its trace, peer connection (with the renderer of the
// received frames), timers, candidate queues and the artifacts no longer followed. `closed` is set
// once when it is torn down; from then on nothing of it is started again.
struct ControllerPreviewRuntime {
    static constexpr qsizetype maxPendingLocalCandidates = 128;
    static constexpr int maxRemoteCandidates = 128;

    std::optional<qint64> lastFramesDecoded;
    qint64 lastProfileAt = -5000;
    std::shared_ptr<PreviewTrace> trace;
    WebcamPreviewCodec codec = WebcamPreviewCodec::h264;
    WebcamFrameRate frameRate = WebcamFrameRate::automatic;
    // Shared with the operations under way on it, which keep it alive until they are done.
    std::shared_ptr<PeerConnection> peerConnection;
    QSet<QString> knownArtifactIds;
    QList<IceCandidateDto> pendingRemoteCandidates;
    QList<IceCandidateDto> pendingLocalCandidates;
    QMap<QString, double> previousStats;
    std::shared_ptr<void> pinHold; // keeps the host's certificate pinned for the session

    LaterDeleted<QTimer> statePollTimer;
    LaterDeleted<QTimer> negotiationTimer;
    LaterDeleted<QTimer> reconnectTimer;
    LaterDeleted<QTimer> statsTimer;

    std::optional<QString> attachedTrackId; // the remote video track the renderer shows
    int frameWidth = 0;
    int frameHeight = 0;
    int remoteCandidateCount = 0;
    bool statsBusy = false;
    bool statePollBusy = false;
    bool trackSeen = false;
    bool pendingFirstFrame = false;
    bool firstFrame = false;
    bool remoteDescriptionSet = false;
    bool closed = false;
};
