#pragma once

#include "net/pairing/FavoriteDevice.h"
#include "session/host/CapturePreviewRuntime.h"
#include "session/host/IncomingWebcamSession.h"
#include "session/model/CreateSession.h"
#include "session/model/SessionStateDocument.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WebcamSessionNotifier;

// How a host session ends: whether the controller gets the final document, whether the known devices
// are re-checked afterwards, the stable error code the session fails with (none: it ends) and the
// reason that the trace and the logs give.
struct SessionEnd {
    bool pushFinal = true;
    bool quickScan = true;
    std::optional<QString> errorCode{};
    QString reason = QStringLiteral("session-ended");
};

// The host's side of a session from the accepted create request until the slot is empty again:
// opening the camera and answering the offer, keeping the state document and pushing each revision to
// the controller, noticing interruptions and recovering (or giving up after the reconnect limit), and
// the one end sequence whatever the cause.
class HostSessionLifecycle {
public:
    using Transform = std::function<SessionStateDocument(const SessionStateDocument&)>;

    explicit HostSessionLifecycle(WebcamSessionNotifier& engine);

    // Opens the camera, answers the offer and fills the host slot. Refuses with 403
    // "capture-device-required" off a desktop, 403 "view-webcam-not-allowed", 409 "webcam-busy", the
    // camera's, the SDP's and the lease's errors; a refusal leaves no slot, lease or open camera.
    QCoro::Task<CreateSessionAnswer> acceptIncomingSession(FavoriteDevice peer, CreateSessionRequest request,
                                                           QString remoteAddress);
    // An acceptance is under way (it keeps the engine busy before its slot is filled).
    bool acceptancePending() const { return acceptance_ != nullptr; }

    // The document changed by `transform`, stored with the next revision and pushed. 404
    // "session-not-found" without a host session.
    void updateIncomingState(const Transform& transform);
    // Stores a document in the host slot (nothing without one). With requireNewer a revision that does
    // not grow is refused with 409 "invalid-session-state"; with push it goes to the controller.
    void publishIncomingState(const SessionStateDocument& document, bool requireNewer = true,
                              bool push = true);
    // PUTs the document as it is when the push starts to the controller; never fails (a failed push
    // interrupts the session).
    QCoro::Task<void> pushIncomingState();
    void updateIncomingArtifact(const QString& artifactId,
                                const std::function<ArtifactDescriptor(ArtifactDescriptor)>& transform);
    void setIncomingArtifacts(const QList<ArtifactDescriptor>& artifacts);
    // Replaces the session's camera list (no new revision: the document does not carry it).
    void setIncomingCameras(const QList<CameraDescriptor>& cameras);
    void enterWindingDown();
    // The document the controller may read: 404 "session-not-found" unless it is that session's.
    SessionStateDocument readIncomingState(const QString& sessionId) const;

    void onIncomingConnectionState(const QString& sessionId, const QString& state);
    void onIncomingConnectionInterrupted(const QString& sessionId);
    void markIncomingPreviewing(const QString& sessionId);
    void recoverIncomingIfConnected();
    void startHealthTimer(const QString& sessionId, const std::shared_ptr<CapturePreviewRuntime>& runtime);

    // Brings the session in line with the paired device's current permissions; ends it when the
    // device may no longer view the webcam.
    QCoro::Task<void> applyPeerPermissions(FavoriteDevice peer);
    // The end sequence; never fails. A second call while it runs waits for the first.
    QCoro::Task<void> endIncomingSession(SessionEnd end);
    // Starts the end sequence without waiting for it.
    void startEndingIncomingSession(SessionEnd end);
    // Drops a session that failed to start, and its transfer lease.
    QCoro::Task<void> clearIncomingSession(QString sessionId);
    // Releases a runtime; never fails and does nothing the second time.
    static QCoro::Task<void> teardownHostRuntime(std::shared_ptr<CapturePreviewRuntime> runtime);

private:
    struct Acceptance {
        QString sessionId;
        bool canceled = false;
    };

    // The acceptance's steps: the camera opened with the requested preview and the cameras named, the
    // host slot filled, the offer answered, the preview's care started.
    QCoro::Task<CreateSessionAnswer> negotiate(FavoriteDevice peer, CreateSessionRequest request,
                                               QString remoteAddress,
                                               std::shared_ptr<CapturePreviewRuntime> runtime,
                                               std::shared_ptr<Acceptance> acceptance);
    // Lists the cameras (as many as a session names), opens the chosen one with the preview and names
    // every listed camera by a public id of the session's own.
    QCoro::Task<CameraService::HandlePtr> openSessionCamera(PreviewPreference preference,
                                                            std::shared_ptr<CapturePreviewRuntime> runtime,
                                                            std::shared_ptr<Acceptance> acceptance);
    // Fills the host slot and joins the session to the engine: its state pushes, its webcam switch,
    // the camera's errors, the keep-awake reason, its transfer lease and the controller's pinned
    // certificate.
    void fillHostSlot(const FavoriteDevice& peer, const CreateSessionRequest& request,
                      const QString& remoteAddress, const std::shared_ptr<CapturePreviewRuntime>& runtime,
                      const SessionStateDocument& first);
    // The session's peer connection, its candidates and state changes joined to the session.
    std::shared_ptr<PeerConnection> connectPeer(const QString& sessionId, const QString& remoteAddress,
                                                CapturePreviewRuntime& runtime);
    // Answers the offer with the camera's preview as the one sender, whose parameters it applies.
    QCoro::Task<QString> answerOffer(CreateSessionRequest request, QString remoteAddress,
                                     std::shared_ptr<CapturePreviewRuntime> runtime,
                                     CameraService::HandlePtr capture);
    // The statistics, the negotiation limit and the health check, then the local candidates so far.
    QCoro::Task<void> startPreviewCare(QString sessionId, std::shared_ptr<CapturePreviewRuntime> runtime);
    // An acceptance that the engine's end, a cancel or the runtime's teardown overtook goes no further.
    static void requireAccepting(const std::shared_ptr<bool>& alive, const Acceptance& acceptance,
                                 const CapturePreviewRuntime& runtime);
    // Sees a recording of the ending session through: one still starting or stopping is awaited, one
    // running is stopped and handed on. False when stopping it failed.
    QCoro::Task<bool> finishRecordingBeforeEnd(QString sessionId,
                                               std::shared_ptr<CapturePreviewRuntime> runtime);
    QCoro::Task<void> sendLatestState(QString sessionId);
    void editIncoming(const std::function<void(IncomingWebcamSession&)>& edit);
    void requireLive(const QString& sessionId, const CapturePreviewRuntime& runtime) const;

    WebcamSessionNotifier& engine_;
    std::shared_ptr<Acceptance> acceptance_;
};
