#pragma once

#include "artifacts/RemoteArtifactSession.h"
#include "session/controller/ControllerCandidateExchange.h"
#include "session/controller/ControllerSessionCommands.h"
#include "session/controller/ControllerSessionStart.h"
#include "session/controller/OutgoingSessionContext.h"
#include "session/controller/OutgoingSessionLimits.h"
#include "session/host/OutgoingSessionSide.h"
#include "session/host/WebcamSessionNotifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class PeerHttpClient;

// How a session we view ends: the reason that lastEnded, the trace and the logs give, whether the host
// is told with DELETE, whether its transfers are canceled at once (else its lease lives 30 more minutes)
// and whether the known devices are re-checked afterwards.
struct OutgoingSessionEnd {
    QString reason = QStringLiteral("session-ended");
    bool notifyHost = false;
    bool cancelTransfers = false;
    bool quickScan = true;
};

// The controller's side of the webcam session engine: this installation viewing a paired host's
// webcam. It holds no state of its own beyond the pending start: the session lives in the engine's
// outgoing slot, its changing parts in the slot's runtime. The start, the candidate exchange and the
// commands are parts of their own; the rest here follows the host's document by revision, polls it,
// notices interruptions, gives up after the reconnect limit and ends the session. UI thread only.
class OutgoingSessionEngine : public OutgoingSessionSide, public RemoteArtifactSession {
public:
    struct Dependencies {
        WebcamSessionNotifier& engine;
        OutgoingSessionContext& context;
        PeerHttpClient& probeClient; // the preflight, with its short limits
        OutgoingSessionLimits limits{};
    };

    explicit OutgoingSessionEngine(Dependencies dependencies);
    // Cancels a pending start ("Provider disposed"), stops the session's trace with "app-disposed" and
    // releases its runtime, without telling the host.
    ~OutgoingSessionEngine() override;

    const Dependencies& dependencies() const { return deps_; }
    WebcamSessionNotifier& engine() const { return deps_.engine; }
    ControllerSessionStart& start() { return start_; }
    ControllerCandidateExchange& candidates() { return candidates_; }
    ControllerSessionCommands& commands() { return commands_; }
    std::shared_ptr<bool> alive() const { return alive_; }

    // The session in the slot (with that id, when given).
    const OutgoingWebcamSession* session() const { return deps_.engine.outgoing(); }
    const OutgoingWebcamSession* session(const QString& sessionId) const {
        return deps_.engine.outgoing(sessionId);
    }
    // Publishes a copy of the session with that id changed by `edit`; nothing when the slot holds
    // another session or none.
    void editSession(const QString& sessionId, const std::function<void(OutgoingWebcamSession&)>& edit);

    // Starts the state poll: every period one GET of the host's document, bounded by the period.
    void startOutgoingStatePoll(const QString& sessionId);
    QCoro::Task<void> pollOutgoingState(QString sessionId);
    // The peer connection's state: closed, failed and disconnected interrupt; connected recovers.
    void onControllerConnectionState(const QString& sessionId, const QString& state);
    // The connection counts as lost: reconnecting, and the reconnect limit armed when it is not.
    void onOutgoingConnectionInterrupted(const QString& sessionId);
    // The user's stop: DELETE to the host within 10 s, then the end. False when the host could not be
    // told and the session goes on (or it had already ended by the reconnect limit).
    QCoro::Task<bool> stopOutgoingSession(QString sessionId);
    // Ends whatever session the slot holds; never fails.
    QCoro::Task<void> endOutgoingSession(OutgoingSessionEnd end = OutgoingSessionEnd());
    // Empties the slot (when it holds that session) and releases the runtime.
    QCoro::Task<void> clearOutgoingSession(QString sessionId, bool cancelTransfers,
                                           QString reason = QStringLiteral("session-ended"));
    // Releases a runtime; never fails and does nothing the second time.
    static void teardownControllerRuntime(const std::shared_ptr<ControllerPreviewRuntime>& runtime);

    // OutgoingSessionSide.
    bool startPending() const override { return start_.pending(); }
    void applyRemoteSessionState(const SessionStateDocument& document) override;
    QCoro::Task<void> addOutgoingRemoteCandidates(QString sessionId, QList<IceCandidateDto> batch) override;
    QCoro::Task<void> endOutgoingSessionStep(bool terminating) override;
    QCoro::Task<void> endOutgoingUnpairedStep(QString fingerprint) override;
    void markOutgoingInterrupted() override;

    // RemoteArtifactSession, and the live screen's bookkeeping of the artifacts.
    std::optional<QString> outgoingSessionId() const override;
    void forgetPendingArtifact(const QString& artifactId) override;
    std::optional<QString> remoteCameraNameForArtifact(const QString& artifactId) const override;

    // Tells the host with DELETE that the session is over, within `limit`; throws the client's failure.
    QCoro::Task<PeerReply> deleteRemoteSession(OutgoingWebcamSession session,
                                               std::chrono::milliseconds limit);
    // A request to the host's session route with the session's proof; `path` follows
    // "/korvel/zentar/webcam/sessions/<sessionId>". It stops when `cancel` is cancelled or after
    // `limit`, whichever comes first (as cancelled, with the caller's token's reason when it was that).
    QCoro::Task<PeerReply> sendToHost(OutgoingWebcamSession session, QByteArray method, QString path,
                                      QByteArray body, CancelToken* cancel, std::chrono::milliseconds limit);

    // The statistics of the received stream: every period, while the preview is interrupted (or always
    // with capture profiling), to notice frames flowing again and to write the stream's profile.
    void startReceiverStats(const QString& sessionId);
    QCoro::Task<void> collectReceiverStats(QString sessionId,
                                           std::shared_ptr<ControllerPreviewRuntime> runtime);

private:
    QCoro::Task<void> syncRemoteArtifacts(SessionStateDocument document);
    // The interruption is over: the reconnect limit disarmed, previewing again when the host says so.
    void resumeOutgoingPreview(const QString& sessionId);

    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ControllerSessionStart start_;
    ControllerCandidateExchange candidates_;
    ControllerSessionCommands commands_;
};
