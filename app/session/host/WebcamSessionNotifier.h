#pragma once

#include "artifacts/ArtifactTransferLayer.h"
#include "core/DeviceInfo.h"
#include "core/Notifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "session/capture/CaptureEngine.h"
#include "session/host/HostArtifactHandOff.h"
#include "session/host/HostCandidateExchange.h"
#include "session/host/HostPreviewCare.h"
#include "session/host/HostSessionCommands.h"
#include "session/host/HostSessionContext.h"
#include "session/host/HostSessionLifecycle.h"
#include "session/host/HostSessionLimits.h"
#include "session/host/HostSessionRecording.h"
#include "session/host/OutgoingSessionSide.h"
#include "session/host/WebcamSessionState.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

// The one webcam session engine of the application. It holds the three session slots, of which at
// most one is occupied, and runs the host's side of a session through its parts: the lifecycle
// (acceptance, state pushes, interruption and the end), the commands, the recording, the hand-off of
// captures to the transfer layer, the care of the live preview and the candidate exchange. Everything
// runs on the UI thread.
class WebcamSessionNotifier : public Notifier<WebcamSessionState> {
public:
    struct Dependencies {
        HostSessionContext& context;
        DeviceInfo device;
        CaptureEngine& captureEngine; // for every camera service of a session
        FavoriteDevicesNotifier& favorites;
        PeerHttpClient& sessionClient; // calls to the controller
        PeerCertificatePins& pins;
        ArtifactTransferLayer& transfers;
        NetworkLogNotifier& networkLog; // the sessions' traces
        HostSessionLimits limits{};
        // Milliseconds on a monotonic clock: the spacing of photos and of webcam switches.
        std::function<qint64()> clock = &SessionCameraRuntime::monotonicMillis;
    };

    explicit WebcamSessionNotifier(Dependencies dependencies, QObject* parent = nullptr);
    // Ends nothing with the controller: the trace of an open host or local session stops with
    // "app-disposed" and its runtime is released.
    ~WebcamSessionNotifier() override;

    const Dependencies& dependencies() const { return deps_; }
    HostSessionLifecycle& lifecycle() { return lifecycle_; }
    HostSessionCommands& commands() { return commands_; }
    HostSessionRecording& recording() { return recording_; }
    HostArtifactHandOff& handOff() { return handOff_; }
    HostPreviewCare& preview() { return preview_; }
    HostCandidateExchange& candidates() { return candidates_; }

    // The controller's side registers itself while it exists (nullptr when it goes).
    void setOutgoingSide(OutgoingSessionSide* side) { outgoingSide_ = side; }
    OutgoingSessionSide* outgoingSide() const { return outgoingSide_; }

    // Publishes the state changed as told.
    void changeState(const WebcamSessionStateChange& change);
    // The host session when there is one (with that id, when given).
    const IncomingWebcamSession* incoming() const;
    const IncomingWebcamSession* incoming(const QString& sessionId) const;
    // The session this installation views, when there is one (with that id, when given).
    const OutgoingWebcamSession* outgoing() const;
    const OutgoingWebcamSession* outgoing(const QString& sessionId) const;

    // The local session when there is one (with that id, when given).
    const LocalWebcamSession* local() const;
    const LocalWebcamSession* local(const QString& sessionId) const;
    // A camera service of a new session, writing its captures into the capture folder.
    std::shared_ptr<CameraService> newCameraService() const;

    // Whether a new session must be refused: a slot is occupied, a start of ours is pending or a
    // host acceptance is under way.
    bool busy() const;
    // The devices in a session with this installation: the controller of the host session and the
    // host of the outgoing one, whichever exist.
    QSet<QString> busyFingerprints() const;
    // Keeps the computer awake ("webcam-live") exactly while a slot is occupied.
    void updateLiveKeepAwake();

    // The host session's step of the shutdown: with the full shutdown nothing more is said to the
    // controller, before sleep it gets the final document with "camera-unavailable".
    QCoro::Task<void> endIncomingSessionStep(bool full);
    // The webcam sessions' steps of a shutdown, each logged when it fails; the server runs them (full)
    // when it stops.
    QCoro::Task<void> endSessions(bool full);
    // Before a paired device is removed: its sessions end without telling it and its transfer leases
    // expire. Each step is logged when it fails; never fails itself.
    QCoro::Task<void> cleanupUnpairedDevice(FavoriteDevice device);
    // The local network changed: the sessions' connections are treated as interrupted.
    void markSessionsInterrupted();

    // Tells coroutines that outlive the engine to stop where they are.
    std::shared_ptr<bool> alive() const { return alive_; }

private:
    void onFavoritesChanged();

    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    HostSessionLifecycle lifecycle_;
    HostSessionCommands commands_;
    HostSessionRecording recording_;
    HostArtifactHandOff handOff_;
    HostPreviewCare preview_;
    HostCandidateExchange candidates_;
    OutgoingSessionSide* outgoingSide_ = nullptr;
};
