#pragma once

#include "net/client/CancelToken.h"
#include "net/discovery/Device.h"
#include "net/pairing/FavoriteDevice.h"
#include "session/host/OutgoingWebcamSession.h"
#include "session/model/PreflightReply.h"
#include "session/model/PreviewPreference.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class OutgoingSessionEngine;
class PeerConnection;
struct ControllerPreviewRuntime;
struct CreateSessionAnswer;

// The start of a session on a paired host, from the user's request to the adopted answer: the busy
// rule and the start guard, the preflight, the receive-only peer connection, the create request, the
// host's answer, and the clean-up of a start that fails. At most one start runs.
class ControllerSessionStart {
public:
    explicit ControllerSessionStart(OutgoingSessionEngine& owner);

    // Opens a session on the host; the caller may cancel `cancel` at any time. Fails with an ApiError
    // (409 "webcam-busy" at once while anything else runs), a format error of a parser or an error of
    // the WebRTC stack; a failed start leaves no slot, lease or runtime behind.
    QCoro::Task<OutgoingWebcamSession> startOutgoingSession(Device host, std::shared_ptr<CancelToken> cancel);
    bool pending() const { return pending_ != nullptr; }
    // Cancels the start under way, if any, with that reason.
    void cancelPending(const QString& reason);

    // The paired entry of the device (same fingerprint, with the id the device gave us); 401
    // "unpaired-devices" otherwise.
    FavoriteDevice findPairedPeer(const Device& host) const;
    QCoro::Task<PreflightReply> requestPreflight(Device host, std::shared_ptr<CancelToken> cancel);

private:
    QCoro::Task<OutgoingWebcamSession> runOutgoingSessionStart(Device host,
                                                               std::shared_ptr<CancelToken> cancel);
    // What the start checks after each step: the engine still there, the runtime not closed, the
    // token not cancelled.
    struct StartCheck {
        std::shared_ptr<bool> alive;
        std::shared_ptr<ControllerPreviewRuntime> runtime;
        std::shared_ptr<CancelToken> cancel;
        void operator()() const;
    };

    // From the receive-only connection to the adopted answer; `posted` turns true as the create
    // request goes out.
    QCoro::Task<OutgoingWebcamSession> negotiate(OutgoingWebcamSession session, PreviewPreference preference,
                                                 std::shared_ptr<CancelToken> cancel,
                                                 std::shared_ptr<bool> posted, QString leaseToken);
    // The peer connection with the rendered-frame handler and the receive transceiver.
    std::shared_ptr<PeerConnection> openReceiveConnection(const OutgoingWebcamSession& session,
                                                          const PreviewPreference& preference,
                                                          const StartCheck& check);
    // Takes the outgoing slot (409 "webcam-busy" when another session came first), the pin and the
    // receiving lease.
    void publishStartingSession(const OutgoingWebcamSession& session, const QString& leaseToken);
    void connectPeerCallbacks(const OutgoingWebcamSession& session, PeerConnection& connection);
    QCoro::Task<QString> makeLocalOffer(PeerConnection& connection, StartCheck check);
    QCoro::Task<CreateSessionAnswer> postCreateRequest(OutgoingWebcamSession session,
                                                       PreviewPreference preference, QString offerSdp,
                                                       QString leaseToken, StartCheck check);
    // Sets the host's answer and copies its cameras and state into the slot.
    QCoro::Task<void> adoptAnswer(QString sessionId, PeerConnection& connection, CreateSessionAnswer answer,
                                  StartCheck check);
    // Statistics, the negotiation timer, the state poll and the queued candidates of a started session.
    QCoro::Task<OutgoingWebcamSession> runStartedSession(QString sessionId, StartCheck check);
    // Ends the trace with `reason`, logs `error`, tells the host when the create request went out and
    // releases the slot, the runtime and the lease.
    QCoro::Task<void> cleanUpFailedStart(OutgoingWebcamSession session, bool posted, QString reason,
                                         QString error);
    void armNegotiationTimer(const QString& sessionId,
                             const std::shared_ptr<ControllerPreviewRuntime>& runtime);

    OutgoingSessionEngine& owner_;
    std::shared_ptr<CancelToken> pending_;
};
