/*
 * Starts a session in which this controller views a host's webcam, from the first checks to a
 * negotiated peer connection. startOutgoingSession admits one start at a time and bounds it with a
 * timer; runOutgoingSessionStart asks the host for a preflight, builds the session and calls
 * negotiate, which publishes it, posts an offer and adopts the answer. The steps share one cancel
 * token and one ControllerPreviewRuntime, and checks between the waits stop a start that was
 * cancelled or torn down. If negotiate fails, cleanUpFailedStart takes back what was set up here
 * and on the host.
 */
#include "session/controller/ControllerSessionStart.h"

#include "core/ConsoleLog.h"
#include "core/hash/Sha256Stream.h"
#include "core/wire/FormatError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerRequestError.h"
#include "net/client/PeerUrls.h"
#include "net/http/ApiPaths.h"
#include "session/Loggers.h"
#include "session/controller/ControllerPeerErrors.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/controller/OutgoingSessionEngine.h"
#include "session/controller/RemoteTrackAttachment.h"
#include "session/model/CreateSession.h"
#include "session/model/SdpChecks.h"
#include "session/webrtc/PreviewCodecs.h"

#include <QHostAddress>
#include <QTimer>

namespace {

const QString kWebcamBusy = QStringLiteral("webcam-busy");
const QString kSessionNotFound = QStringLiteral("session-not-found");

// The document that stands for the host's until its answer: nothing captured, nothing previewed.
SessionStateDocument placeholderState(const QString& sessionId, const QString& cameraLabel,
                                      const SessionPermissions& permissions) {
    SessionStateDocument state;
    state.sessionId = sessionId;
    state.revision = 0;
    state.phase = WebcamSessionPhase::connecting;
    // A fresh random id, as no camera of the host is known yet. It fills the field until a
    // document from the host replaces this one.
    state.selectedCameraId = newOpaqueId();
    state.selectedCameraName = cameraLabel;
    state.permissions = permissions;
    return state;
}

// The receive transceiver offers the codecs this side decodes that suit the preference.
void addReceiveTransceiverFor(PeerConnection& connection, const PreviewPreference& preference) {
    const QList<CodecCapability> available = PeerConnection::videoReceiverCapabilities();
    const QList<CodecCapability> selected = selectPreviewCodecs(
        available, preference.codec, frameRateFps(preference), preference.maxHeight, preference.maxWidth);
    logCodecChoice(QStringLiteral("controller"), preference, available, selected);
    // Thrown before the session is published or posted, so neither the slot nor the host has seen
    // this start.
    if (selected.isEmpty())
        throw ApiError(422, QStringLiteral("preview-codec-unavailable"));
    connection.addReceiveTransceiver(selected);
}

// The code a failed start ends its trace with: the ApiError's, else "startup-failed".
QString startFailureCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.code();
    } catch (...) {
        return QStringLiteral("startup-failed");
    }
}

// Tells the exceptions that apiErrorFromPeerError can translate from the rest. An ApiError must
// not go through that translation: it would match none of the cases there and come out as
// "session-not-ready", losing its own code.
bool isClientFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PeerRequestError&) {
        return true;
    } catch (const HostErrorReply&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ControllerSessionStart::ControllerSessionStart(OutgoingSessionEngine& owner)
    : owner_(owner) {}

// Only marks the token. The start notices at its next check, or in a request that carries the
// token, and startOutgoingSession clears `pending_` when it ends.
void ControllerSessionStart::cancelPending(const QString& reason) {
    if (pending_)
        pending_->cancelWith(reason);
}

// The host is matched by its fingerprint, not its address, and a favorite without a pair id counts
// as unpaired.
FavoriteDevice ControllerSessionStart::findPairedPeer(const Device& host) const {
    const std::optional<FavoriteDevice> paired =
        owner_.engine().dependencies().favorites.findByFingerprint(host.fingerprint);
    if (!paired || !paired->pairId)
        throw ApiError(401, QStringLiteral("unpaired-devices"));
    return *paired;
}

QCoro::Task<OutgoingWebcamSession>
ControllerSessionStart::startOutgoingSession(Device host, std::shared_ptr<CancelToken> cancel) {
    // No await lies between this test and the assignment of `pending_`, so a second call made
    // while the first one waits is refused. `cancel` must not be null: the guard and the checks
    // use it directly.
    if (pending_ || owner_.engine().busy())
        throw ApiError(409, kWebcamBusy);
    pending_ = cancel;
    const std::shared_ptr<bool> alive = owner_.alive();
    // The guard bounds the whole start; it goes with this frame when the start ends first.
    QTimer guard;
    guard.setSingleShot(true);
    // The timer does not end the start itself. It cancels the token with a reason that
    // apiErrorFromCancel recognises, and the start then fails on its usual path.
    QObject::connect(&guard, &QTimer::timeout, cancel.get(),
                     [cancel] { cancel->cancelWith(QStringLiteral("startup-timeout")); });
    guard.start(owner_.dependencies().limits.startGuard);

    std::optional<OutgoingWebcamSession> started;
    std::exception_ptr failure;
    try {
        started = co_await runOutgoingSessionStart(std::move(host), cancel);
    } catch (...) {
        // Held back so that the guard is stopped and `pending_` cleared on failure as well as on
        // success.
        failure = std::current_exception();
    }
    guard.stop();
    // The flag is tested first because `pending_` is a member and may be gone with the engine. The
    // comparison makes sure a start clears its own token and not that of another.
    if (*alive && pending_ == cancel)
        pending_.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*started);
}

QCoro::Task<PreflightReply> ControllerSessionStart::requestPreflight(Device host,
                                                                     std::shared_ptr<CancelToken> cancel) {
    const WebcamSessionNotifier::Dependencies& deps = owner_.engine().dependencies();
    const FavoriteDevice paired = findPairedPeer(host);
    // The pin has to be known before the HTTPS request below, in which the host's certificate is
    // checked.
    deps.pins.addFingerprintPin(host.fingerprint, host.ip, host.port);
    PeerReply reply;
    try {
        reply = co_await owner_.dependencies().probeClient.send(
            "GET", httpsUrl(host.ip, host.port, apiPath("webcam/preflight")),
            peerAuthHeaders(*paired.pairId, deps.context.ownFingerprint()), QByteArray(), cancel.get());
        // Inside the try, so that a refusal is translated in the same way as a failed connection.
        // The reply is parsed outside it, so a format error keeps its own type.
        requireSuccess(reply);
    } catch (...) {
        throw apiErrorFromPeerError(std::current_exception(), cancel.get());
    }
    co_return parsePreflightReply(readJsonValue(reply.body));
}

QCoro::Task<OutgoingWebcamSession>
ControllerSessionStart::runOutgoingSessionStart(Device host, std::shared_ptr<CancelToken> cancel) {
    OutgoingSessionContext& context = owner_.dependencies().context;
    const std::shared_ptr<bool> alive = owner_.alive();
    // Used until the runtime exists; from negotiate on, StartCheck takes over and looks at the
    // runtime's `closed` flag too. The engine's flag comes first, as in all later checks.
    const auto check = [&] {
        if (!*alive)
            throw ApiError(409, QStringLiteral("startup-canceled"));
        throwIfCancelled(*cancel);
    };
    check();
    co_await context.recordsReady();
    check();
    // Asked after the wait for the records, during which a slot may have been taken.
    // publishStartingSession asks once more, because the preflight is another wait.
    if (owner_.engine().state().anySlotOccupied())
        throw ApiError(409, kWebcamBusy);
    const FavoriteDevice paired = findPairedPeer(host);
    const PreviewPreference preference = context.preferredPreview(host.fingerprint);
    // The port goes into the create request as `controllerPort`, so a start without one ends
    // before the host is contacted.
    if (!context.serverPort())
        throw ApiError(409, QStringLiteral("session-not-ready"));

    const PreflightReply preflight = co_await requestPreflight(host, cancel);
    check();
    // An Android or iOS host is refused even when its preflight reports that capture is available.
    if (!preflight.captureAvailable || host.deviceType == DeviceType::android ||
        host.deviceType == DeviceType::ios)
        throw ApiError(403, QStringLiteral("capture-device-required"));
    if (!preflight.permissions.canView)
        throw ApiError(403, QStringLiteral("view-webcam-not-allowed"));
    if (preflight.busy)
        throw ApiError(409, kWebcamBusy);
    if (preflight.hasCamera == false)
        throw ApiError(422, QStringLiteral("camera-unavailable"));

    const QString sessionId = newOpaqueId();
    const QString leaseToken = newSecretToken();
    const auto runtime = std::make_shared<ControllerPreviewRuntime>();
    runtime->trace = owner_.engine().dependencies().networkLog.createPreviewTrace(
        sessionId, QStringLiteral("controller"), host.alias);
    runtime->codec = preference.codec;
    runtime->frameRate = preference.frameRate;

    OutgoingWebcamSession session;
    session.sessionId = sessionId;
    session.sessionToken = newSecretToken();
    session.leaseTokenHash = sha256Hex(leaseToken.toUtf8());
    session.host = host;
    // The two ids serve opposite directions: the outgoing one goes into the authentication headers
    // of requests to the host, the incoming one is what the receiving lease is registered under.
    session.outgoingPairId = *paired.pairId;
    session.incomingPairId = paired.id;
    session.state = placeholderState(sessionId, context.placeholderCameraLabel(), preflight.permissions);
    session.createdAt = Instant::nowUtc();
    session.runtime = runtime;

    // The lease token reaches the host and the receiving lease only; the session keeps its hash.
    const auto posted = std::make_shared<bool>(false);
    std::optional<OutgoingWebcamSession> started;
    std::exception_ptr failure;
    try {
        // `posted` is shared with negotiate so that its value survives an exception. It tells the
        // clean-up whether the host may hold a session that has to be deleted.
        started = co_await negotiate(session, preference, cancel, posted, leaseToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::move(*started);
    // Without the engine there is nothing left to clean up through, so the failure goes out
    // untranslated.
    if (!*alive)
        std::rethrow_exception(failure);
    // A failed request or a refusal of the host reaches the caller as the code it stands for.
    if (isClientFailure(failure))
        failure = std::make_exception_ptr(apiErrorFromPeerError(failure, cancel.get()));
    // The clean-up is told the failure as text, made before it is awaited.
    const QString code = startFailureCode(failure);
    const QString error = errorText(failure);
    co_await cleanUpFailedStart(session, *posted, code, error);
    std::rethrow_exception(failure);
}

// A runtime that was closed during a wait ends the start as "startup-canceled", even when nobody
// cancelled the token.
void ControllerSessionStart::StartCheck::operator()() const {
    if (!*alive || runtime->closed)
        throw ApiError(409, QStringLiteral("startup-canceled"));
    throwIfCancelled(*cancel);
}

QCoro::Task<OutgoingWebcamSession> ControllerSessionStart::negotiate(OutgoingWebcamSession session,
                                                                     PreviewPreference preference,
                                                                     std::shared_ptr<CancelToken> cancel,
                                                                     std::shared_ptr<bool> posted,
                                                                     QString leaseToken) {
    const StartCheck check{owner_.alive(), session.runtime, cancel};
    // This pointer keeps the connection alive for the helpers below, which take it by reference
    // and wait on it, even if the runtime lets go of it meanwhile.
    const std::shared_ptr<PeerConnection> connection = openReceiveConnection(session, preference, check);
    // Published before the callbacks are connected, because they find the session by its id. Both
    // come before the offer, because setting the local description is what starts the gathering of
    // candidates, and an early one would otherwise be lost.
    publishStartingSession(session, leaseToken);
    connectPeerCallbacks(session, *connection);

    const QString offerSdp = co_await makeLocalOffer(*connection, check);
    *posted = true;
    // `posted` is already true at this point: a request that times out or is cancelled may still
    // have created the session on the host.
    const CreateSessionAnswer answer =
        co_await postCreateRequest(session, preference, offerSdp, leaseToken, check);
    co_await adoptAnswer(session.sessionId, *connection, answer, check);
    co_return co_await runStartedSession(session.sessionId, check);
}

std::shared_ptr<PeerConnection>
ControllerSessionStart::openReceiveConnection(const OutgoingWebcamSession& session,
                                              const PreviewPreference& preference, const StartCheck& check) {
    const std::shared_ptr<bool> alive = check.alive;
    const QString sessionId = session.sessionId;
    const auto connection = laterDeletedShared(new PeerConnection);
    session.runtime->peerConnection = connection;
    // A host on this same computer is reached over loopback, which the ICE agent skips unless told.
    if (QHostAddress(session.host.ip).isLoopback())
        connection->useLoopbackOnly();
    // Weak, because the runtime owns the connection and the connection's signal handlers hold this
    // pointer. A shared one would close a circle, and neither would ever be freed.
    const std::weak_ptr<ControllerPreviewRuntime> watched = session.runtime;
    // The last argument tells the handler whether the session is still in its slot; frames can
    // arrive before it is published and after it has been cleared.
    const auto onFrame = [this, alive, sessionId, watched](bool firstFrame) {
        if (const auto current = watched.lock(); current && *alive)
            onRenderedFrame(*current, firstFrame, owner_.session(sessionId) != nullptr);
    };
    QObject::connect(&connection->renderer(), &VideoRenderer::firstFrameRendered, connection.get(),
                     [onFrame] { onFrame(true); });
    QObject::connect(&connection->renderer(), &VideoRenderer::resized, connection.get(),
                     [onFrame] { onFrame(false); });
    check();
    addReceiveTransceiverFor(*connection, preference);
    check();
    return connection;
}

void ControllerSessionStart::publishStartingSession(const OutgoingWebcamSession& session,
                                                    const QString& leaseToken) {
    WebcamSessionNotifier& engine = owner_.engine();
    const WebcamSessionNotifier::Dependencies& deps = engine.dependencies();
    // The slot may have been taken during the preflight. No await lies between this test and
    // changeState, so nothing else on this thread can get in between.
    if (engine.state().anySlotOccupied() || engine.lifecycle().acceptancePending())
        throw ApiError(409, kWebcamBusy);
    engine.changeState({.outgoing = session});
    engine.updateLiveKeepAwake();
    session.runtime->pinHold =
        deps.pins.holdFingerprintPin(session.host.fingerprint, session.host.ip, session.host.port);
    // Registered before the offer is posted, so the lease is already known when the host first
    // learns its token.
    deps.transfers.registerReceivingLease(session.incomingPairId, leaseToken, session.sessionId);
}

void ControllerSessionStart::connectPeerCallbacks(const OutgoingWebcamSession& session,
                                                  PeerConnection& connection) {
    // The callbacks carry the session's id and not a pointer to it, so an event that arrives after
    // the session has ended finds no session. They test the flag before they use `this`.
    const std::shared_ptr<bool> alive = owner_.alive();
    const QString sessionId = session.sessionId;
    const std::weak_ptr<ControllerPreviewRuntime> watched = session.runtime;
    QObject::connect(&connection, &PeerConnection::remoteTrack, &connection,
                     [alive, watched](const RemoteTrack& track) {
                         if (const auto current = watched.lock(); current && *alive)
                             onRemoteTrack(*current, track);
                     });
    QObject::connect(&connection, &PeerConnection::iceCandidate, &connection,
                     [this, alive, sessionId](int mline, const QString& candidate) {
                         if (*alive)
                             owner_.candidates().onControllerIceCandidate(sessionId, mline, candidate);
                     });
    QObject::connect(&connection, &PeerConnection::connectionStateChanged, &connection,
                     [this, alive, sessionId](const QString& state) {
                         if (*alive)
                             owner_.onControllerConnectionState(sessionId, state);
                     });
}

QCoro::Task<QString> ControllerSessionStart::makeLocalOffer(PeerConnection& connection, StartCheck check) {
    const QString offer = co_await connection.createOffer();
    check();
    // The text that passed this check is both set as the local description and returned for the
    // post, so the host answers exactly what the connection holds.
    const QString offerSdp = checkSdp(QJsonValue(offer), true);
    checkSdpCodec(offerSdp, check.runtime->codec, QStringLiteral("controller offer"));
    co_await connection.setLocalDescription(QStringLiteral("offer"), offerSdp);
    check();
    co_return offerSdp;
}

QCoro::Task<CreateSessionAnswer>
ControllerSessionStart::postCreateRequest(OutgoingWebcamSession session, PreviewPreference preference,
                                          QString offerSdp, QString leaseToken, StartCheck check) {
    const WebcamSessionNotifier::Dependencies& deps = owner_.engine().dependencies();
    CreateSessionRequest request;
    request.sessionId = session.sessionId;
    request.sessionToken = session.sessionToken;
    request.transferLeaseToken = leaseToken;
    // Has a value because runOutgoingSessionStart refused to go on without a port.
    request.controllerPort = *owner_.dependencies().context.serverPort();
    request.offerSdp = offerSdp;
    request.preferredPreview = preference;
    QList<QPair<QByteArray, QByteArray>> headers =
        peerAuthHeaders(session.outgoingPairId, deps.context.ownFingerprint());
    headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    // The request carries the start's token, so the guard or the user can end the wait for the
    // host's answer.
    const PeerReply reply = co_await deps.sessionClient.send(
        "POST", httpsUrl(session.host.ip, session.host.port, apiPath("webcam/sessions")), headers,
        createSessionRequestJson(request), check.cancel.get());
    // Comes before the reply is judged, so a start cancelled in the meantime reports the
    // cancellation and not whatever the host replied.
    check();
    requireSuccess(reply);
    const CreateSessionAnswer answer = parseCreateSessionAnswer(readJsonValue(reply.body));
    // An answer that names another session is refused before its SDP reaches the connection.
    if (answer.sessionId != session.sessionId)
        throw ApiError(400, QStringLiteral("invalid-session-state"));
    co_return answer;
}

QCoro::Task<void> ControllerSessionStart::adoptAnswer(QString sessionId, PeerConnection& connection,
                                                      CreateSessionAnswer answer, StartCheck check) {
    checkSdpCodec(answer.answerSdp, check.runtime->codec, QStringLiteral("controller received answer"));
    co_await connection.setRemoteDescription(QStringLiteral("answer"), answer.answerSdp);
    check();
    // Set only after the connection has accepted the answer. From here on
    // addOutgoingRemoteCandidates adds candidates directly, while those that came earlier stay
    // queued until the flush.
    check.runtime->remoteDescriptionSet = true;
    if (!owner_.session(sessionId))
        throw ApiError(404, kSessionNotFound);
    owner_.editSession(sessionId, [&answer](OutgoingWebcamSession& adopted) {
        adopted.cameras = answer.cameras;
        // From here on a newly gathered local candidate is posted at once; those queued before
        // wait for flushOutgoingCandidates.
        adopted.starting = false;
        // A document the host pushed while its answer travelled may already be newer.
        if (answer.state.revision >= adopted.lastRevision) {
            // If a pushed document has brought lastRevision to 5, an answer at revision 4 changes
            // neither phase nor state, while one at 5 is taken over. The cameras and the
            // `starting` flag are set in both cases.
            adopted.lastRevision = answer.state.revision;
            adopted.phase = answer.state.phase;
            adopted.state = answer.state;
        }
    });
}

QCoro::Task<OutgoingWebcamSession> ControllerSessionStart::runStartedSession(QString sessionId,
                                                                             StartCheck check) {
    owner_.startReceiverStats(sessionId);
    // Armed before the flush, so the time spent on posting candidates counts towards the
    // negotiation limit.
    armNegotiationTimer(sessionId, check.runtime);
    owner_.startOutgoingStatePoll(sessionId);
    // With the token passed on, a cancelled start throws out of this line. A post that fails for
    // another reason interrupts the session without throwing, so the lookup below has to find out
    // whether the session is still there.
    co_await owner_.candidates().flushOutgoingCandidates(sessionId, check.cancel);
    check();
    const OutgoingWebcamSession* started = owner_.session(sessionId);
    if (!started)
        throw ApiError(404, kSessionNotFound);
    // A copy of the session as it stands now, with the answer and all later edits, and not the one
    // negotiate was given.
    co_return *started;
}

// Runs while the original failure is held by the caller, which rethrows it afterwards. The session
// is passed by value, so its host, tokens and runtime stay at hand once the slot has been cleared.
QCoro::Task<void> ControllerSessionStart::cleanUpFailedStart(OutgoingWebcamSession session, bool posted,
                                                             QString reason, QString error) {
    const std::shared_ptr<bool> alive = owner_.alive();
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Webcam session start failed (") + reason + u')', error);
    session.runtime->trace->stopPreviewTrace(reason, true);
    // If the create request was never begun, the host knows of no session and is not asked to
    // delete one. The delete has a limit of its own, as the start's token may already be
    // cancelled.
    if (posted) {
        try {
            co_await owner_.deleteRemoteSession(session, owner_.dependencies().limits.startupCleanup);
        } catch (...) {
            // The host ends a session it never hears from again by itself.
        }
        if (!*alive)
            co_return;
    }
    co_await owner_.clearOutgoingSession(session.sessionId, true);
    if (!*alive)
        co_return;
    // Torn down through the session's own pointer, because a start that failed before it was
    // published has a runtime with an open connection but no slot that leads to it.
    OutgoingSessionEngine::teardownControllerRuntime(session.runtime);
    co_await owner_.engine().dependencies().transfers.expireTransferLease(session.sessionId);
}

void ControllerSessionStart::armNegotiationTimer(const QString& sessionId,
                                                 const std::shared_ptr<ControllerPreviewRuntime>& runtime) {
    const std::shared_ptr<bool> alive = owner_.alive();
    runtime->negotiationTimer =
        startRuntimeTimer(owner_.dependencies().limits.negotiation, false, [this, alive, sessionId] {
            if (!*alive)
                return;
            const OutgoingWebcamSession* session = owner_.session(sessionId);
            // The phase is judged when the timer fires, so nothing has to stop it once negotiation
            // is over: in any other phase, or without the session, it does nothing.
            if (session && session->phase == WebcamSessionPhase::negotiating)
                owner_.endOutgoingSession(
                    {.reason = QStringLiteral("negotiation-timeout"), .notifyHost = true});
        });
}
