/*
 * Takes a webcam session on the host from the controller's request to its end. Accepting opens a
 * camera, fills the engine's single session slot, answers the WebRTC offer and starts the timers;
 * from then on, connection signals, health checks and controller calls move the phase. Document
 * changes go through one update path that raises the revision, and the newest document is sent to
 * the controller. Ending finishes a recording, tears down the runtime, stores and pushes a final
 * document and then empties the slot. The code suspends often, so it rechecks the engine's alive
 * flag, the session id and the runtime's closed flag after waits.
 */
#include "session/host/HostSessionLifecycle.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerUrls.h"
#include "session/Loggers.h"
#include "session/cameras/CameraDescriptors.h"
#include "session/capture/CaptureErrors.h"
#include "session/host/BoundedRequest.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/model/SdpChecks.h"
#include "session/model/SessionTransitions.h"
#include "session/webrtc/PreviewCodecs.h"
#include "session/webrtc/PreviewSender.h"

#include <QHostAddress>
#include <QJsonValue>
#include <algorithm>

namespace {

const QString kSessionNotFound = QStringLiteral("session-not-found");

// A session in one of these phases keeps the phase it has: an interruption is ignored, and ending
// it neither winds it down nor stores another final document.
bool isFinalPhase(WebcamSessionPhase phase) {
    return phase == WebcamSessionPhase::ended || phase == WebcamSessionPhase::failed;
}

// The peer-facing error of a failed acceptance and the reason its trace stops with.
std::pair<ApiError, QString> acceptanceFailure(const std::exception_ptr& failure) {
    // Rethrowing lets the type of the exception choose the answer. An ApiError passes through as
    // it is and a camera failure is translated by the camera service. Anything else reaches the
    // peer as 422 "camera-unavailable", while the trace records "startup-failed".
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return {error, error.code()};
    } catch (const CaptureFailure&) {
        const ApiError error = CameraService::apiErrorFromCameraFailure(failure);
        return {error, error.code()};
    } catch (...) {
        return {ApiError(422, QStringLiteral("camera-unavailable")), QStringLiteral("startup-failed")};
    }
}

// The system's device ids never leave this computer: the session names its cameras by ids of its own.
void nameSessionCameras(SessionCameraRuntime& cameras, const QList<CameraDevice>& listed,
                        const QString& chosenId, const CameraCapabilities& capabilities) {
    for (const CameraDevice& device : listed) {
        const QString publicId = newOpaqueId();
        // The map leads back from the public id to the device, so a camera the controller names
        // can be found again. Teardown empties it.
        cameras.listingIds.insert(publicId, device.id);
        cameras.descriptors.append(
            buildCameraDescriptor(device, capabilities, publicId, device.id == chosenId));
        // The chosen id must be in the list, otherwise the selected id and name stay empty. The
        // caller ensures this by choosing from the same shortened list.
        if (device.id == chosenId) {
            cameras.selectedCameraId = publicId;
            cameras.selectedCameraName = cameras.descriptors.last().name;
        }
    }
}

// The session's first document: negotiating, with the open camera's preview and the peer's permissions.
SessionStateDocument firstDocument(const QString& sessionId, const SessionCameraRuntime& cameras,
                                   const CaptureHandle& capture, const FavoriteDevice& peer) {
    SessionStateDocument first;
    first.sessionId = sessionId;
    // Updates count up from here, so the first change to the session publishes revision 2.
    first.revision = 1;
    first.phase = WebcamSessionPhase::negotiating;
    first.selectedCameraId = cameras.selectedCameraId;
    first.selectedCameraName = cameras.selectedCameraName;
    // Size and rate come from the open capture after the profile was set on it, not from what the
    // controller asked for, since the camera may settle on other values.
    first.previewWidth = capture.previewWidth;
    first.previewHeight = capture.previewHeight;
    first.previewFps = capture.previewFps;
    first.permissions = SessionPermissions::of(peer);
    return first;
}

CreateSessionAnswer acceptedAnswer(const QString& sessionId, const QString& answerSdp,
                                   const SessionStateDocument& first,
                                   const QList<CameraDescriptor>& cameras) {
    CreateSessionAnswer answer;
    answer.sessionId = sessionId;
    answer.answerSdp = answerSdp;
    // The answer holds the document as it was when the slot was filled. A change made during the
    // negotiation is therefore not in it and has a higher revision.
    answer.state = first;
    answer.cameras = cameras;
    answer.selectedCameraId = first.selectedCameraId;
    answer.canTakePhotos = first.permissions.canTakePhotos;
    answer.canRecordVideo = first.permissions.canRecordVideo;
    answer.canSelectWebcam = first.permissions.canSelectWebcam;
    return answer;
}

} // namespace

HostSessionLifecycle::HostSessionLifecycle(WebcamSessionNotifier& engine)
    : engine_(engine) {}

// The refusals come before anything is reserved or opened, so they need no cleanup. After that, a
// failure in any step ends in the common cleanup at the bottom, which gives back whatever the
// steps had acquired.
QCoro::Task<CreateSessionAnswer> HostSessionLifecycle::acceptIncomingSession(FavoriteDevice peer,
                                                                             CreateSessionRequest request,
                                                                             QString remoteAddress) {
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    if (!isDesktopDevice(deps.device.deviceType))
        throw ApiError(403, QStringLiteral("capture-device-required"));
    if (!peer.allowViewWebcam)
        throw ApiError(403, QStringLiteral("view-webcam-not-allowed"));
    if (engine_.busy())
        throw ApiError(409, QStringLiteral("webcam-busy"));
    // Reserved before the first wait: a second request arriving meanwhile finds the engine busy
    // instead of opening the camera too.
    const auto acceptance = std::make_shared<Acceptance>(Acceptance{request.sessionId});
    acceptance_ = acceptance;
    const std::shared_ptr<bool> alive = engine_.alive();

    // Created here and not in negotiate, so that the cleanup below can reach a camera or
    // connection opened before the failure.
    const auto runtime = std::make_shared<CapturePreviewRuntime>();
    runtime->trace =
        deps.networkLog.createPreviewTrace(request.sessionId, QStringLiteral("capture"), peer.alias);
    runtime->camera = engine_.newCameraService();

    std::optional<CreateSessionAnswer> answer;
    std::exception_ptr failure;
    try {
        answer = co_await negotiate(peer, request, remoteAddress, runtime, acceptance);
    } catch (...) {
        // The cleanup has to wait on other tasks, and C++ does not allow co_await inside a
        // handler, so the exception is carried out of it.
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    // The reservation may have been dropped already when the slot was filled, and a later request
    // may have made its own since. Comparing the pointers leaves that one alone.
    if (acceptance_ == acceptance)
        acceptance_.reset();
    if (!failure)
        co_return std::move(*answer);

    const auto [error, reason] = acceptanceFailure(failure);
    qCWarning(logWebcamSession).noquote() << withError(
        QStringLiteral("Webcam session could not start (") + error.code() + u')', errorText(failure));
    runtime->trace->stopPreviewTrace(reason, true);
    // When the slot was filled, this empties it and tears down the runtime, and the next call
    // returns at once because the runtime is closed. When the failure came earlier, there is no
    // session to clear and the next call does the teardown.
    co_await clearIncomingSession(request.sessionId);
    co_await teardownHostRuntime(runtime);
    throw error;
}

// The order is fixed by what each step needs: the document describes the open camera, the answer's
// liveness checks look for the filled slot, and the timers act on a session that has its
// connection.
QCoro::Task<CreateSessionAnswer>
HostSessionLifecycle::negotiate(FavoriteDevice peer, CreateSessionRequest request, QString remoteAddress,
                                std::shared_ptr<CapturePreviewRuntime> runtime,
                                std::shared_ptr<Acceptance> acceptance) {
    const QString sessionId = request.sessionId;
    const CameraService::HandlePtr capture =
        co_await openSessionCamera(request.preferredPreview, runtime, acceptance);
    const SessionStateDocument first = firstDocument(sessionId, *runtime->cameras, *capture, peer);
    fillHostSlot(peer, request, remoteAddress, runtime, first);
    const QString answerSdp = co_await answerOffer(request, remoteAddress, runtime, capture);
    co_await startPreviewCare(sessionId, runtime);
    co_return acceptedAnswer(sessionId, answerSdp, first, runtime->cameras->descriptors);
}

QCoro::Task<CameraService::HandlePtr>
HostSessionLifecycle::openSessionCamera(PreviewPreference preference,
                                        std::shared_ptr<CapturePreviewRuntime> runtime,
                                        std::shared_ptr<Acceptance> acceptance) {
    const std::shared_ptr<bool> alive = engine_.alive();
    const std::shared_ptr<CameraService> camera = runtime->camera;
    SessionCameraRuntime& cameras = *runtime->cameras;

    // The session is not in its slot during this method, so an end request can reach it just
    // through the acceptance's canceled flag. That is why the check is repeated after each wait.
    QList<CameraDevice> listed = co_await camera->listCameras();
    requireAccepting(alive, *acceptance, *runtime);
    if (listed.isEmpty())
        throw ApiError(422, QStringLiteral("camera-unavailable"));
    // Shortened before the choice, so the chosen camera is one of those that get a public id and a
    // descriptor.
    listed = listed.mid(0, IncomingWebcamSession::maxCameras);

    const CameraDevice chosen =
        CameraService::chooseCamera(listed, engine_.dependencies().context.defaultWebcamId());
    // A plain pointer next to the owning one in the runtime. Teardown sets it to null when it
    // takes the service away.
    cameras.cameraService = camera.get();
    CameraService::HandlePtr capture = co_await camera->openCamera(chosen.id);
    // Stored before the check below: if the acceptance was canceled while the camera opened, the
    // check throws and teardown finds the handle it has to close.
    cameras.capture = capture;
    requireAccepting(alive, *acceptance, *runtime);
    cameras.preview = preference;
    // Must be finished before the first document is built, as that reads the preview size and rate
    // from this handle.
    co_await camera->setCapturePreviewProfile(capture, frameRateFps(preference), preference.maxHeight,
                                              preference.maxWidth);
    requireAccepting(alive, *acceptance, *runtime);
    nameSessionCameras(cameras, listed, chosen.id, capture->capabilities);
    co_return capture;
}

// Nothing in here waits, so no other task runs between the engine's reservation being dropped and
// the session taking its place.
void HostSessionLifecycle::fillHostSlot(const FavoriteDevice& peer, const CreateSessionRequest& request,
                                        const QString& remoteAddress,
                                        const std::shared_ptr<CapturePreviewRuntime>& runtime,
                                        const SessionStateDocument& first) {
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    const std::shared_ptr<bool> alive = engine_.alive();
    const QString sessionId = request.sessionId;
    IncomingWebcamSession session;
    session.sessionId = sessionId;
    session.sessionToken = request.sessionToken;
    session.transferLeaseToken = request.transferLeaseToken;
    session.controller = Device{remoteAddress,      request.controllerPort, peer.fingerprint,
                                peer.displayName(), peer.deviceModel,       peer.deviceType};
    // The two ids have different uses: the first finds the stored pairing when a command or a
    // permission change comes in, the second goes into the headers of our calls to the controller.
    session.incomingPairId = peer.id;
    session.outgoingPairId = peer.pairId.value_or(QString());
    session.controllerPort = request.controllerPort;
    session.state = first;
    session.cameras = runtime->cameras->descriptors;
    session.createdAt = Instant::nowUtc();
    session.runtime = runtime;
    // The queue is given no document. The state is read when a push runs, so a push that had to
    // wait sends the newest revision and not the one that triggered it.
    runtime->pushes.emplace([this, alive, sessionId]() -> QCoro::Task<void> {
        if (*alive)
            co_await sendLatestState(sessionId);
    });
    // The push queue and the camera callbacks are joined before changeState, so whoever finds the
    // session in its slot finds them in place.
    engine_.commands().attachCameraSwitch(sessionId, runtime);
    engine_.changeState({.incoming = session});
    // From here the filled slot keeps the engine busy.
    acceptance_.reset();

    // The camera is also the receiver of the connection, which therefore goes away with it.
    // Teardown disconnects it earlier, before the camera is closed.
    CameraService* camera = runtime->camera.get();
    runtime->cameraEvents = QObject::connect(
        camera, &CameraService::captureEvent, camera, [this, sessionId](const CaptureEvent& event) {
            // Just errors end the session. "camera-disconnected" keeps its code and any other code
            // becomes "camera-unavailable", so the controller sees one of two values.
            if (event.type != WebcamCaptureEventType::error || !engine_.incoming(sessionId))
                return;
            const QString code =
                event.code == u"camera-disconnected" ? event.code : QStringLiteral("camera-unavailable");
            startEndingIncomingSession({.errorCode = code});
        });
    engine_.updateLiveKeepAwake();

    // The lease outlives the runtime: a normal end schedules its expiry, a cleared session expires
    // it at once. The pin hold belongs to the runtime and is released in teardown.
    deps.transfers.addSendingLease(peer.id, request.transferLeaseToken, sessionId);
    runtime->pinHold = deps.pins.holdFingerprintPin(peer.fingerprint, remoteAddress, request.controllerPort);
}

std::shared_ptr<PeerConnection> HostSessionLifecycle::connectPeer(const QString& sessionId,
                                                                  const QString& remoteAddress,
                                                                  CapturePreviewRuntime& runtime) {
    const auto connection = laterDeletedShared(new PeerConnection);
    // Handed to the runtime at once, so that teardown closes the connection if a later step of the
    // negotiation throws.
    runtime.peerConnection = connection;
    // A controller on this same computer is reached over loopback, which the ICE agent skips unless
    // told to use it.
    if (QHostAddress(remoteAddress).isLoopback())
        connection->useLoopbackOnly();
    // Both signals are connected before a description is set, so no candidate or state change of
    // the negotiation is missed.
    QObject::connect(connection.get(), &PeerConnection::iceCandidate, connection.get(),
                     [this, sessionId](int mline, const QString& candidate) {
                         engine_.candidates().onIncomingIceCandidate(sessionId, mline, candidate);
                     });
    QObject::connect(
        connection.get(), &PeerConnection::connectionStateChanged, connection.get(),
        [this, sessionId](const QString& state) { onIncomingConnectionState(sessionId, state); });
    return connection;
}

QCoro::Task<QString> HostSessionLifecycle::answerOffer(CreateSessionRequest request, QString remoteAddress,
                                                       std::shared_ptr<CapturePreviewRuntime> runtime,
                                                       CameraService::HandlePtr capture) {
    const QString sessionId = request.sessionId;
    const PreviewPreference preference = request.preferredPreview;
    const std::shared_ptr<PeerConnection> connection = connectPeer(sessionId, remoteAddress, *runtime);
    // An offer without the wanted codec is refused before the connection is given anything.
    checkSdpCodec(request.offerSdp, preference.codec, QStringLiteral("capture received offer"));
    co_await connection->setRemoteDescription(QStringLiteral("offer"), request.offerSdp);
    requireLive(sessionId, *runtime);
    // A connection cannot take remote candidates before it has the remote description. The flag is
    // therefore raised after that call succeeded and before the initial batch is added.
    runtime->remoteDescriptionSet = true;
    for (const IceCandidateDto& candidate : request.initialCandidateBatch) {
        // A false result stops the batch but is not an error by itself. The check after the loop
        // decides between going on and 404.
        if (!co_await engine_.candidates().addIncomingRemoteCandidate(sessionId, candidate))
            break;
    }
    requireLive(sessionId, *runtime);

    // The answer has to use the payload number under which the offer lists the codec. If the offer
    // maps 102 to it, for example, the track is added with 102; if it has no number for it, the
    // request fails.
    const std::optional<int> payloadType = PeerConnection::payloadTypeFor(request.offerSdp, preference.codec);
    if (!payloadType)
        throw ApiError(422, QStringLiteral("preview-codec-mismatch"));
    // The profile is read from the offer's entry for that same payload number, and the fixed value
    // is used when none is found there.
    connection->addSendTrack(
        capture->track, preference.codec, *payloadType,
        PeerConnection::profileLevelIdFor(request.offerSdp, *payloadType).value_or(QStringLiteral("42e01f")));
    // Remembered so that it can be compared once the local description is set, which shows whether
    // the negotiated sender is still the one added here.
    const QString addedSender = connection->senderId();
    runtime->senderId = addedSender;
    setSendCodecPreferences(*connection, preference);

    // The track and the codec preferences must be in place by now, because the answer is generated
    // from them.
    const QString answerSdp = co_await connection->createAnswer();
    requireLive(sessionId, *runtime);
    // Our own answer passes the same kind of checks as the offer before it becomes the local
    // description and is sent out.
    checkSdp(QJsonValue(answerSdp), false);
    checkSdpCodec(answerSdp, preference.codec, QStringLiteral("capture answer"));
    co_await connection->setLocalDescription(QStringLiteral("answer"), answerSdp);
    requireLive(sessionId, *runtime);

    // Without the expected sender the parameters are not applied and the stored id is cleared. The
    // negotiation still goes on and returns its answer.
    if (addedSender.isEmpty() || connection->senderId() != addedSender) {
        qCWarning(logWebcamSession) << "[WebRTC][capture] Negotiated preview sender unavailable";
        runtime->senderId.reset();
    } else {
        applyPreviewSenderParameters(*connection, capture->previewFps, capture->previewHeight,
                                     capture->previewWidth);
    }
    co_return answerSdp;
}

QCoro::Task<void> HostSessionLifecycle::startPreviewCare(QString sessionId,
                                                         std::shared_ptr<CapturePreviewRuntime> runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    engine_.preview().startCaptureStats(sessionId, runtime);
    // Bounds the time a session may stay in negotiating. The first frames cancel the timer through
    // markIncomingPreviewing, and the callback tests the phase again in case it has moved on.
    runtime->negotiationTimer =
        startRuntimeTimer(engine_.dependencies().limits.negotiation, false, [this, alive, sessionId] {
            if (!*alive)
                return;
            const IncomingWebcamSession* current = engine_.incoming(sessionId);
            if (current && current->state.phase == WebcamSessionPhase::negotiating)
                startEndingIncomingSession({.errorCode = QStringLiteral("preview-negotiation-failed")});
        });
    startHealthTimer(sessionId, runtime);
    co_await engine_.candidates().flushIncomingCandidates(sessionId);
    // The last check of the acceptance: a session that ended during the flush must give 404 and
    // not an answer for something already torn down.
    requireLive(sessionId, *runtime);
}

// For the time before the slot is filled, when the engine cannot yet find the session by its id.
// The alive flag comes first and is passed in, so the engine is not touched to test it.
void HostSessionLifecycle::requireAccepting(const std::shared_ptr<bool>& alive, const Acceptance& acceptance,
                                            const CapturePreviewRuntime& runtime) {
    if (!*alive || acceptance.canceled || runtime.closed)
        throw ApiError(404, kSessionNotFound);
}

// The counterpart for a filled slot. The id must match, so another session in the slot does not
// pass for this one.
void HostSessionLifecycle::requireLive(const QString& sessionId, const CapturePreviewRuntime& runtime) const {
    if (runtime.closed || !engine_.incoming(sessionId))
        throw ApiError(404, kSessionNotFound);
}

// Works on a copy and hands the whole session back to the engine, which is the one way a session's
// fields change here. The revision stays as it is, which suits fields outside the document such as
// the cameras or the reconnect time. With an empty slot it does nothing.
void HostSessionLifecycle::editIncoming(const std::function<void(IncomingWebcamSession&)>& edit) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        return;
    IncomingWebcamSession changed = *session;
    edit(changed);
    engine_.changeState({.incoming = std::move(changed)});
}

// The transform gets whichever session is in the slot, so callers that act for a certain id must
// check it beforehand. With an empty slot it throws 404.
void HostSessionLifecycle::updateIncomingState(const Transform& transform) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        throw ApiError(404, kSessionNotFound);
    SessionStateDocument next = transform(session->state);
    // Set after the transform, so a transform cannot choose the revision: a document at 4 becomes
    // 5 whatever it returns.
    next.revision = session->state.revision + 1;
    publishIncomingState(next);
}

void HostSessionLifecycle::publishIncomingState(const SessionStateDocument& document, bool requireNewer,
                                                bool push) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        return;
    // An equal revision counts as old: with 5 stored, 5 is refused and 6 is taken.
    if (requireNewer && document.revision <= session->state.revision)
        throw ApiError(409, QStringLiteral("invalid-session-state"));
    editIncoming([&](IncomingWebcamSession& changed) { changed.state = document; });
    // Not awaited. The push runs on by itself, and a failure is dealt with in sendLatestState
    // instead of reaching the caller.
    if (push)
        pushIncomingState();
}

QCoro::Task<void> HostSessionLifecycle::pushIncomingState() {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session || !session->runtime->pushes)
        co_return;
    // The queue outlives the runtime's copy of it while the push runs.
    ControllerPushQueue pushes = *session->runtime->pushes;
    co_await pushes.push();
}

QCoro::Task<void> HostSessionLifecycle::sendLatestState(QString sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        co_return;
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    const std::shared_ptr<bool> alive = engine_.alive();
    // Address, headers and body are all taken from the session before the request, because the
    // session may be changed or gone once the wait is over.
    QList<QPair<QByteArray, QByteArray>> headers =
        peerAuthHeaders(session->outgoingPairId, deps.context.ownFingerprint(), session->sessionToken);
    headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    const QUrl url =
        httpsUrl(session->controller.ip, session->controllerPort, controllerSessionStatePath(sessionId));
    const QByteArray body = sessionStateDocumentJson(withLiveElapsed(session->state));
    std::optional<QString> failure;
    try {
        // A refusal by the controller and a request that throws end up in the same failure text,
        // as both mean it did not take the document.
        const PeerReply reply =
            co_await sendWithin(deps.sessionClient, deps.limits.controllerRequest, "PUT", url, headers, body);
        if (!reply.isSuccess())
            failure = describePeerError(reply);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A push that succeeds changes nothing here; in particular it does not bring a reconnecting
    // session back to previewing.
    if (!*alive || !failure)
        co_return;
    qCInfo(logWebcamSession).noquote()
        << withError(QStringLiteral("State push to the controller failed"), *failure);
    // An unreachable controller is treated like a lost connection. The session is looked up by id
    // again there, so one that ended during the request is left alone.
    onIncomingConnectionInterrupted(sessionId);
}

void HostSessionLifecycle::updateIncomingArtifact(
    const QString& artifactId, const std::function<ArtifactDescriptor(ArtifactDescriptor)>& transform) {
    updateIncomingState([&](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        // An id that is not in the list leaves the artifacts unchanged, but the document still
        // gets a new revision.
        for (ArtifactDescriptor& artifact : next.artifacts) {
            if (artifact.artifactId == artifactId)
                artifact = transform(artifact);
        }
        return next;
    });
}

// Replaces the whole list, so callers copy the current one and append to it.
void HostSessionLifecycle::setIncomingArtifacts(const QList<ArtifactDescriptor>& artifacts) {
    updateIncomingState([&](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.artifacts = artifacts;
        return next;
    });
}

void HostSessionLifecycle::setIncomingCameras(const QList<CameraDescriptor>& cameras) {
    // The camera list lies beside the document and not in it, so this changes no revision.
    editIncoming([&](IncomingWebcamSession& changed) { changed.cameras = cameras; });
}

void HostSessionLifecycle::enterWindingDown() {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        throw ApiError(404, kSessionNotFound);
    // Entered twice when a controller ends the session: by its command and then by
    // endIncomingSession. The second time neither raises the revision nor fails.
    if (session->state.phase == WebcamSessionPhase::windingDown)
        return;
    checkPhaseTransition(session->state.phase, WebcamSessionPhase::windingDown);
    updateIncomingState([](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.phase = WebcamSessionPhase::windingDown;
        return next;
    });
}

SessionStateDocument HostSessionLifecycle::readIncomingState(const QString& sessionId) const {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    // The elapsed time is worked out for the returned copy, and the stored document stays as it
    // is.
    return withLiveElapsed(session->state);
}

void HostSessionLifecycle::onIncomingConnectionState(const QString& sessionId, const QString& state) {
    if (state == u"closed" || state == u"failed" || state == u"disconnected") {
        // Marks that the media connection itself was lost, which a failed state push does not do.
        // markIncomingPreviewing needs the difference to decide whether flowing frames prove a
        // recovery.
        if (const IncomingWebcamSession* session = engine_.incoming(sessionId);
            session && !session->runtime->closed)
            session->runtime->transportLost = true;
        onIncomingConnectionInterrupted(sessionId);
    } else if (state == u"connected") {
        const IncomingWebcamSession* session = engine_.incoming(sessionId);
        // Stops the countdown but leaves the phase at reconnecting. The way back to previewing
        // goes through markIncomingPreviewing or recoverIncomingIfConnected.
        if (session && !session->runtime->closed)
            session->runtime->reconnectTimer.reset();
    }
}

void HostSessionLifecycle::onIncomingConnectionInterrupted(const QString& sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session || session->runtime->closed)
        return;
    const WebcamSessionPhase phase = session->state.phase;
    // A session that is connecting, winding down or finished has nothing to reconnect. One that is
    // negotiating passes, but keeps its phase and so stays under the negotiation timer.
    if (phase == WebcamSessionPhase::windingDown || isFinalPhase(phase) ||
        phase == WebcamSessionPhase::connecting)
        return;
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    runtime->trace->markPreviewInterrupted(QStringLiteral("connection-interrupted"));
    if (phase == WebcamSessionPhase::previewing) {
        checkPhaseTransition(phase, WebcamSessionPhase::reconnecting);
        updateIncomingState([](const SessionStateDocument& document) {
            SessionStateDocument next = document;
            next.phase = WebcamSessionPhase::reconnecting;
            return next;
        });
        // The reconnect time is not part of the document, so it needs an edit of its own after the
        // phase update.
        editIncoming([](IncomingWebcamSession& changed) { changed.reconnectSince = Instant::nowUtc(); });
    }
    // A timer that is already running is kept, so repeated interruptions do not prolong the wait.
    // With a limit of 30 s, a second one after 20 s still leaves 10 s.
    if (!runtime->reconnectTimer) {
        const std::shared_ptr<bool> alive = engine_.alive();
        runtime->reconnectTimer =
            startRuntimeTimer(engine_.dependencies().limits.reconnect, false, [this, alive, sessionId] {
                if (!*alive)
                    return;
                const IncomingWebcamSession* current = engine_.incoming(sessionId);
                // The phase is tested again when the timer fires, as the session may have
                // recovered or begun to end.
                if (current && current->state.phase == WebcamSessionPhase::reconnecting)
                    startEndingIncomingSession({.reason = QStringLiteral("reconnect-timeout")});
            });
    }
}

void HostSessionLifecycle::markIncomingPreviewing(const QString& sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session || session->runtime->closed)
        return;
    const WebcamSessionPhase phase = session->state.phase;
    // Called for flowing frames in any phase, but just these two lead to previewing, so a repeated
    // call changes nothing.
    if (phase != WebcamSessionPhase::negotiating && phase != WebcamSessionPhase::reconnecting)
        return;
    // A controller that stopped answering on its own API comes back through its next read of the
    // session, not through our encoder's counters.
    if (phase == WebcamSessionPhase::reconnecting && !session->runtime->transportLost)
        return;
    // Flag and timers are cleared before the phase changes: a leftover flag would let frames count
    // as a recovery after the next failed push.
    session->runtime->transportLost = false;
    session->runtime->negotiationTimer.reset();
    session->runtime->reconnectTimer.reset();
    checkPhaseTransition(phase, WebcamSessionPhase::previewing);
    updateIncomingState([](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.phase = WebcamSessionPhase::previewing;
        return next;
    });
    editIncoming([](IncomingWebcamSession& changed) { changed.reconnectSince.reset(); });
}

// Covers the case markIncomingPreviewing leaves out, where the controller missed a push while the
// media connection stayed up. It asks the connection for its state and does not wait for frames.
void HostSessionLifecycle::recoverIncomingIfConnected() {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session || session->state.phase != WebcamSessionPhase::reconnecting)
        return;
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    if (runtime->closed || !runtime->peerConnection ||
        runtime->peerConnection->connectionState() != u"connected")
        return;
    runtime->reconnectTimer.reset();
    runtime->transportLost = false;
    checkPhaseTransition(session->state.phase, WebcamSessionPhase::previewing);
    updateIncomingState([](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.phase = WebcamSessionPhase::previewing;
        return next;
    });
    editIncoming([](IncomingWebcamSession& changed) { changed.reconnectSince.reset(); });
}

void HostSessionLifecycle::startHealthTimer(const QString& sessionId,
                                            const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    // The timer is stored in the runtime, so a shared pointer in its callback would keep the
    // runtime alive through itself. Each tick takes a shared one for the length of its pass.
    const std::weak_ptr<CapturePreviewRuntime> watched = runtime;
    runtime->healthTimer = startRuntimeTimer(engine_.dependencies().limits.healthInterval, true,
                                             [this, alive, sessionId, watched] {
                                                 if (const auto current = watched.lock(); current && *alive)
                                                     engine_.preview().checkPreviewHealth(sessionId, current);
                                             });
}

QCoro::Task<void> HostSessionLifecycle::applyPeerPermissions(FavoriteDevice peer) {
    const IncomingWebcamSession* session = engine_.incoming();
    // A change to some other pairing does not concern this session. Unchanged permissions stop
    // below without a new revision, which matters because this runs ahead of each command and
    // would otherwise make its revision stale.
    if (!session || session->incomingPairId != peer.id)
        co_return;
    const SessionPermissions permissions = SessionPermissions::of(peer);
    if (permissions == session->state.permissions)
        co_return;
    const QString sessionId = session->sessionId;
    const std::shared_ptr<bool> alive = engine_.alive();
    updateIncomingState([&](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.permissions = permissions;
        return next;
    });
    // Awaited, so the controller is sent the new permissions before the session may end because of
    // them.
    co_await pushIncomingState();
    // Losing the right to view ends the session. Losing another right just shows in the document,
    // and the commands check it themselves.
    if (*alive && !permissions.canView && engine_.incoming(sessionId)) {
        const SessionEnd end{.reason = QStringLiteral("permission-revoked")};
        co_await endIncomingSession(end);
    }
}

void HostSessionLifecycle::startEndingIncomingSession(SessionEnd end) {
    // A QCoro task starts running when it is called, so the work up to the first wait is done when
    // this returns; the rest goes on without a caller to wait for it.
    endIncomingSession(std::move(end));
}

// The steps keep a strict order: winding down, finishing the recording, tearing down the runtime,
// storing and pushing the final document, emptying the slot. The alive flag is checked between the
// waits, since the engine may be destroyed during any of them.
QCoro::Task<void> HostSessionLifecycle::endIncomingSession(SessionEnd end) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session) {
        // An acceptance that has not filled its slot yet stops at its next step.
        if (acceptance_)
            acceptance_->canceled = true;
        co_return;
    }
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    if (runtime->closed)
        co_return;
    // A second caller waits for the end that is already running, and its own reason and error code
    // are not used. The completion is copied so that the wait does not depend on the runtime's
    // member.
    if (runtime->ending) {
        const Completion running = *runtime->ending;
        co_await running.wait();
        co_return;
    }
    runtime->ending.emplace();
    const QString sessionId = session->sessionId;
    const std::shared_ptr<bool> alive = engine_.alive();
    std::optional<QString> errorCode = end.errorCode;

    if (!isFinalPhase(session->state.phase)) {
        try {
            // A phase that refuses the transition is just logged, because the camera and the
            // connection have to be released in any case.
            enterWindingDown();
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(
                QStringLiteral("Winding down the session failed"), errorText(std::current_exception()));
        }
    }
    const bool recordingFinished = co_await finishRecordingBeforeEnd(sessionId, runtime);
    if (!*alive)
        co_return;
    // The error that caused the end is kept; a failed recording sets the code just when there was
    // none.
    if (!recordingFinished && !errorCode)
        errorCode = QStringLiteral("finalization-failed");
    co_await teardownHostRuntime(runtime);
    if (!*alive)
        co_return;
    // A timeout counts as a failure in the trace although it has no error code.
    // "reconnect-timeout" gives true here and still ends in the ended phase below, while
    // "remote-request" gives false.
    runtime->trace->stopPreviewTrace(errorCode.value_or(end.reason),
                                     errorCode.has_value() || end.reason.endsWith(QStringLiteral("timeout")));

    if (const IncomingWebcamSession* current = engine_.incoming(sessionId)) {
        const SessionStateDocument& document = current->state;
        if (!isFinalPhase(document.phase)) {
            const WebcamSessionPhase finalPhase =
                errorCode ? WebcamSessionPhase::failed : WebcamSessionPhase::ended;
            try {
                checkPhaseTransition(document.phase, finalPhase);
                SessionStateDocument last = document;
                // Built by hand and not through updateIncomingState, so that it can be stored
                // without a push: 12 becomes 13, which passes the test for a newer revision.
                last.revision = document.revision + 1;
                last.phase = finalPhase;
                if (errorCode)
                    last.stableErrorCode = errorCode;
                publishIncomingState(last, true, false);
            } catch (...) {
                qCWarning(logWebcamSession).noquote()
                    << withError(QStringLiteral("Storing the final session state failed"),
                                 errorText(std::current_exception()));
            }
        }
        // Must come before the slot is emptied, because sendLatestState reads the document,
        // address and tokens from the session in it.
        if (end.pushFinal)
            co_await pushIncomingState();
        if (!*alive)
            co_return;
        // The lease is left to expire later, unlike in clearIncomingSession, which expires it
        // right away.
        engine_.dependencies().transfers.scheduleLeaseExpiry(sessionId);
        // Looked up once more after the push, during which the session may have been cleared by
        // another path.
        if (engine_.incoming(sessionId)) {
            engine_.changeState({.clearIncoming = true});
            engine_.updateLiveKeepAwake();
        }
        if (end.quickScan)
            engine_.dependencies().context.quickScan(true);
    }
    // Wakes the callers that came while this end was running. By now the slot no longer holds the
    // session.
    runtime->ending->complete();
}

QCoro::Task<bool>
HostSessionLifecycle::finishRecordingBeforeEnd(QString sessionId,
                                               std::shared_ptr<CapturePreviewRuntime> runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    // A recording that is starting or stopping is seen to its end first: the camera must not close
    // under the engine's file, and the file must reach the transfer layer.
    if (runtime->recordingStart) {
        // The completion is copied before the wait, so it stays valid if the runtime's member is
        // reset meanwhile.
        const Completion starting = *runtime->recordingStart;
        co_await starting.wait();
    }
    if (runtime->recordingStop) {
        const Completion stopping = *runtime->recordingStop;
        co_await stopping.wait();
    }
    // The result says just whether stopping failed. With the engine gone there is nothing to
    // report, and the caller tests the flag itself.
    if (!*alive)
        co_return true;
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    // Looked at after the two waits: a start that has just completed leaves a recording to stop
    // here, a completed stop leaves none.
    if (!session || !session->state.recordingArtifactId ||
        session->state.recordingState != WebcamRecordingState::recording)
        co_return true;
    try {
        co_await engine_.recording().stopSessionRecording(sessionId, *session->state.recordingArtifactId);
    } catch (...) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Stopping the recording at the session's end failed"),
                         errorText(std::current_exception()));
        // The failure is not passed on as an exception, so the teardown still takes place; the
        // caller turns it into "finalization-failed".
        co_return false;
    }
    co_return true;
}

// The short way out after a failed acceptance: no winding down, no final document and no push.
QCoro::Task<void> HostSessionLifecycle::clearIncomingSession(QString sessionId) {
    if (const IncomingWebcamSession* session = engine_.incoming(sessionId)) {
        // Held here because emptying the slot drops the session's own reference, and the teardown
        // still needs the runtime.
        const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
        engine_.changeState({.clearIncoming = true});
        engine_.updateLiveKeepAwake();
        co_await teardownHostRuntime(runtime);
        runtime->trace->stopPreviewTrace(QStringLiteral("session-cleared"));
    }
    try {
        // Runs without a session in the slot too, and a failure is just logged so that the
        // caller's cleanup can go on.
        co_await engine_.dependencies().transfers.expireTransferLease(sessionId);
    } catch (...) {
        qCWarning(logWebcamSession).noquote() << withError(
            QStringLiteral("Expiring the transfer lease failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> HostSessionLifecycle::teardownHostRuntime(std::shared_ptr<CapturePreviewRuntime> runtime) {
    if (runtime->closed)
        co_return;
    // Set before the first wait, so a second call returns at once, though the first may still be
    // closing the camera. It also makes the connection's handlers ignore the state change that
    // closing it may cause.
    runtime->closed = true;
    runtime->cameras->closed = true;
    // Resetting the timers comes before the waits below, so none of them fires into a half-closed
    // runtime.
    runtime->recordingTimer.reset();
    runtime->reconnectTimer.reset();
    runtime->negotiationTimer.reset();
    runtime->statsTimer.reset();
    runtime->healthTimer.reset();
    // Disconnected before the camera closes, so an error event raised by the closing does not end
    // the session a second time.
    QObject::disconnect(runtime->cameraEvents);
    runtime->pendingRemoteCandidates.clear();
    runtime->pendingLocalCandidates.clear();
    runtime->previousStats.clear();
    runtime->cameras->listingIds.clear();
    runtime->health = PreviewHealthValues{};
    runtime->senderId.reset();
    runtime->pinHold.reset();
    // The member is emptied before close is called, so code that runs because of it finds no
    // connection in the runtime.
    if (const std::shared_ptr<PeerConnection> connection = std::exchange(runtime->peerConnection, nullptr))
        connection->close();

    // The local pointers keep the service and the handle alive through the waits, while other code
    // already sees a runtime without a camera.
    const std::shared_ptr<CameraService> camera = std::exchange(runtime->camera, nullptr);
    const CameraService::HandlePtr capture = std::exchange(runtime->cameras->capture, nullptr);
    runtime->cameras->cameraService = nullptr;
    // Both must be present: after a failed opening there is a service but no handle, and just the
    // disposal below is needed.
    if (camera && capture) {
        try {
            co_await camera->closeCamera(capture);
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(QStringLiteral("Closing the camera failed"),
                                                               errorText(std::current_exception()));
        }
    }
    // A separate step with its own handler, so the service is disposed of even when closing the
    // camera failed.
    if (camera) {
        try {
            co_await camera->disposeCameraService();
        } catch (...) {
            qCWarning(logWebcamSession).noquote() << withError(
                QStringLiteral("Disposing the camera service failed"), errorText(std::current_exception()));
        }
    }
}
