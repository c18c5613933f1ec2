/*
 * Runs the controller's side of one webcam session on a paired host, from the moment it fills the
 * engine's outgoing slot until the slot is empty again. The host's state arrives by polling and is
 * merged into the slot by revision, while reports of the peer connection and failed polls switch
 * the session between previewing and reconnecting. Timers, flags and the connection sit in a
 * runtime shared by the copies of the session, so code that resumes late can still reach it. After
 * a suspension, code checks the shared alive flag before it touches this object and looks the
 * session up again by id, because both may have gone meanwhile.
 */
#include "session/controller/OutgoingSessionEngine.h"

#include "core/ConsoleLog.h"
#include "core/log/CaptureProfiling.h"
#include "core/wire/StrictJson.h"
#include "net/client/PeerUrls.h"
#include "net/discovery/SameFingerprint.h"
#include "net/http/ApiPaths.h"
#include "session/Loggers.h"
#include "session/cameras/SessionCameraRuntime.h"
#include "session/controller/ControllerPeerErrors.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/host/CleanupStep.h"
#include "session/webrtc/RtpStatsSummary.h"

#include <QTimer>

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Phases in which a lost connection is expected or no longer matters, so that it must not put the
// session back into reconnecting.
bool isWindingDownOrOver(WebcamSessionPhase phase) {
    return phase == WebcamSessionPhase::windingDown || phase == WebcamSessionPhase::ended ||
           phase == WebcamSessionPhase::failed;
}

} // namespace

OutgoingSessionEngine::OutgoingSessionEngine(Dependencies dependencies)
    : deps_(std::move(dependencies))
    , start_(*this)
    , candidates_(*this)
    , commands_(*this) {
    // From here on the engine can call back into this object; the destructor withdraws the pointer
    // before anything else is taken apart.
    deps_.engine.setOutgoingSide(this);
}

// The alive flag falls first: coroutines and timers hold their own copy of it, and the
// cancellation and teardown below can wake them while members are about to go.
OutgoingSessionEngine::~OutgoingSessionEngine() {
    *alive_ = false;
    deps_.engine.setOutgoingSide(nullptr);
    start_.cancelPending(QStringLiteral("Provider disposed"));
    const OutgoingWebcamSession* current = session();
    if (!current)
        return;
    const std::shared_ptr<ControllerPreviewRuntime> runtime = current->runtime;
    if (runtime->trace)
        runtime->trace->stopPreviewTrace(QStringLiteral("app-disposed"));
    teardownControllerRuntime(runtime);
    // Nothing of this side runs any more: the slot must not keep the engine busy.
    deps_.engine.changeState({.clearOutgoing = true});
}

// Changes the slot by editing a copy and handing it over as one state change, so no half-edited
// session is seen. When the id no longer matches a session the edit is not called, which makes
// late calls for an ended session harmless.
void OutgoingSessionEngine::editSession(const QString& sessionId,
                                        const std::function<void(OutgoingWebcamSession&)>& edit) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        return;
    OutgoingWebcamSession changed = *current;
    edit(changed);
    deps_.engine.changeState({.outgoing = std::move(changed)});
}

// Takes over a state of the host unless it is stale. With lastRevision 7, a document of revision 6
// is dropped, 8 is applied, and 7 is applied only if it carries a recordingElapsedMs that differs
// from the stored one.
void OutgoingSessionEngine::applyRemoteSessionState(const SessionStateDocument& document) {
    const OutgoingWebcamSession* current = session(document.sessionId);
    if (!current)
        return;
    if (document.revision < current->lastRevision)
        return;
    // The same revision again only refreshes the recording clock.
    if (document.revision == current->lastRevision &&
        (!document.recordingElapsedMs || document.recordingElapsedMs == current->state.recordingElapsedMs))
        return;
    ControllerPreviewRuntime& runtime = *current->runtime;
    // An accepted state proves that the host can be reached, so the reconnect limit must not end
    // the session any more.
    runtime.reconnectTimer.reset();
    // knownArtifactIds holds the ids that must not count as pending again. Canceled artifacts join
    // it here, before the pending list is rebuilt from it.
    for (const ArtifactDescriptor& artifact : document.artifacts) {
        if (artifact.status == WebcamArtifactStatus::canceled)
            runtime.knownArtifactIds.insert(artifact.artifactId);
    }
    // Built in two passes to keep the existing order: first the old ids that are not known, then
    // new ones of the document. With pending [a, b], known {a} and a document listing b and c, the
    // result is [b, c].
    QList<QString> pending;
    for (const QString& id : current->pendingArtifactIds) {
        if (!runtime.knownArtifactIds.contains(id))
            pending.append(id);
    }
    for (const ArtifactDescriptor& artifact : document.artifacts) {
        if (!runtime.knownArtifactIds.contains(artifact.artifactId) && !pending.contains(artifact.artifactId))
            pending.append(artifact.artifactId);
    }
    editSession(document.sessionId, [&](OutgoingWebcamSession& changed) {
        changed.state = document;
        changed.phase = document.phase;
        changed.previewing = true;
        changed.pendingArtifactIds = pending;
        changed.lastRevision = std::max(changed.lastRevision, document.revision);
        // A viewed artifact that has become known, for instance by being canceled, must not stay
        // selected.
        if (changed.viewedArtifactId && runtime.knownArtifactIds.contains(*changed.viewedArtifactId))
            changed.viewedArtifactId.reset();
        if (document.phase == WebcamSessionPhase::previewing)
            changed.reconnectSince.reset();
    });
    // Not awaited: the task starts at once and goes on by itself after its first suspension. It
    // may therefore still be running when the slot is emptied below.
    syncRemoteArtifacts(document);
    // A host that failed has let the session go and polls nothing back to life: nothing would ever
    // empty the slot, as the reconnect limit is not armed in a final phase.
    if (document.phase == WebcamSessionPhase::failed)
        endOutgoingSession({.reason = document.stableErrorCode.value_or(QStringLiteral("session-ended"))});
}

// Takes the document by value, as the caller's copy can be gone before the loop ends. Artifacts
// are mirrored one after another, and an error on one is logged without holding back the rest.
QCoro::Task<void> OutgoingSessionEngine::syncRemoteArtifacts(SessionStateDocument document) {
    const std::shared_ptr<bool> alive = alive_;
    for (const ArtifactDescriptor& artifact : document.artifacts) {
        try {
            co_await deps_.context.syncRemoteArtifactStatus(*this, artifact);
        } catch (...) {
            // Checked before logging as well as after the call, since an error can also arrive
            // after this object was destroyed.
            if (!*alive)
                co_return;
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Mirroring an artifact of the host failed"),
                             errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
}

void OutgoingSessionEngine::startOutgoingStatePoll(const QString& sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        return;
    const std::shared_ptr<bool> alive = alive_;
    // The runtime owns the timer, so its teardown ends the polling; a second start replaces the
    // earlier timer.
    current->runtime->statePollTimer =
        startRuntimeTimer(deps_.limits.statePoll, true, [this, alive, sessionId] {
            if (*alive)
                pollOutgoingState(sessionId);
        });
}

// Asks the host for its state once. The busy flag keeps polls from overlapping, and a failure of
// the request, of the reply or of its parsing is treated as an interrupted connection.
QCoro::Task<void> OutgoingSessionEngine::pollOutgoingState(QString sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current || current->runtime->closed || current->runtime->statePollBusy)
        co_return;
    // Holding the runtime itself lets the busy flag be cleared after the wait, even if the slot or
    // this object is gone by then.
    const std::shared_ptr<ControllerPreviewRuntime> runtime = current->runtime;
    const std::shared_ptr<bool> alive = alive_;
    runtime->statePollBusy = true;
    std::exception_ptr failure;
    try {
        // Bounded by the period: a poll that never returns must not hold back the next ones.
        const PeerReply reply =
            co_await sendToHost(*current, "GET", QString(), QByteArray(), nullptr, deps_.limits.statePoll);
        if (*alive) {
            const SessionStateDocument document =
                parseSessionStateDocument(readJsonValue(requireSuccess(reply).body));
            // This can end the session when the host reports failed, which is why the slot is
            // looked up again afterwards.
            applyRemoteSessionState(document);
            // The host answers again with nothing new: only its server was out of reach, the media
            // never stopped, so no newer state or connected report would ever end the interruption.
            const OutgoingWebcamSession* still = session(sessionId);
            if (still && !still->previewing && document.revision == still->lastRevision &&
                runtime->peerConnection && runtime->peerConnection->connectionState() == u"connected")
                resumeOutgoingPreview(sessionId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    runtime->statePollBusy = false;
    // A request that fails after the runtime was closed belongs to an ended session and is no
    // interruption.
    if (!failure || !*alive || runtime->closed)
        co_return;
    qCInfo(logWebcamSession).noquote()
        << withError(QStringLiteral("State poll of the host failed"), errorText(failure));
    onOutgoingConnectionInterrupted(sessionId);
}

// Maps the connection's state to the session: the three lost states start the reconnect limit,
// connected ends it, and others, such as connecting, change nothing.
void OutgoingSessionEngine::onControllerConnectionState(const QString& sessionId, const QString& state) {
    if (state == u"closed" || state == u"failed" || state == u"disconnected") {
        onOutgoingConnectionInterrupted(sessionId);
        return;
    }
    if (state != u"connected")
        return;
    if (const OutgoingWebcamSession* current = session(sessionId)) {
        // The negotiation has succeeded, so its time limit must not fire on a working session.
        current->runtime->negotiationTimer.reset();
        resumeOutgoingPreview(sessionId);
    }
}

// Ends an interruption without a new document of the host. The phase returns to previewing only if
// that was the host's last reported phase; otherwise it is left as it is.
void OutgoingSessionEngine::resumeOutgoingPreview(const QString& sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        return;
    current->runtime->reconnectTimer.reset();
    editSession(sessionId, [](OutgoingWebcamSession& changed) {
        changed.previewing = true;
        if (changed.state.phase == WebcamSessionPhase::previewing)
            changed.phase = WebcamSessionPhase::previewing;
        changed.reconnectSince.reset();
    });
}

// Puts the session into reconnecting and arms the limit. It may be called repeatedly, by failed
// polls and connection reports alike: reconnectSince and a running timer are kept, so with reports
// at 0 s and 5 s the limit still counts from 0 s.
void OutgoingSessionEngine::onOutgoingConnectionInterrupted(const QString& sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current || current->runtime->closed || isWindingDownOrOver(current->phase))
        return;
    const std::shared_ptr<ControllerPreviewRuntime> runtime = current->runtime;
    // Must precede the marking below. Dropping the frame count on the first report makes the next
    // reading a new baseline, while repeated reports leave that baseline alone.
    if (!runtime->trace || !runtime->trace->interrupted())
        runtime->lastFramesDecoded.reset();
    if (runtime->trace)
        runtime->trace->markPreviewInterrupted(QStringLiteral("connection-interrupted"));
    editSession(sessionId, [](OutgoingWebcamSession& changed) {
        changed.phase = WebcamSessionPhase::reconnecting;
        changed.previewing = false;
        if (!changed.reconnectSince)
            changed.reconnectSince = Instant::nowUtc();
    });
    if (runtime->reconnectTimer)
        return;
    const std::shared_ptr<bool> alive = alive_;
    runtime->reconnectTimer = startRuntimeTimer(deps_.limits.reconnect, false, [this, alive, sessionId] {
        if (!*alive)
            return;
        // The session may have recovered or been replaced since the timer was armed, so it ends
        // only if this very session is still without a preview.
        const OutgoingWebcamSession* still = session(sessionId);
        if (still && !still->previewing)
            endOutgoingSession({.reason = QStringLiteral("reconnect-timeout"), .notifyHost = true});
    });
}

// Sends one request about the session and cancels it at the limit or when the caller's token is
// cancelled, whichever comes first. The session is taken by value because the slot can change
// while the request is under way.
QCoro::Task<PeerReply> OutgoingSessionEngine::sendToHost(OutgoingWebcamSession session, QByteArray method,
                                                         QString path, QByteArray body, CancelToken* cancel,
                                                         std::chrono::milliseconds limit) {
    const WebcamSessionNotifier::Dependencies& deps = deps_.engine.dependencies();
    CancelToken bound;
    // The token is the context of both: a pending time-out or forward goes with it.
    QTimer::singleShot(limit, &bound, [&bound] { bound.cancelWith(QStringLiteral("timeout")); });
    // A token cancelled before this point would not be noticed through the connection made below,
    // so its reason is passed on directly.
    if (cancel) {
        if (cancel->isCancelled())
            bound.cancelWith(cancel->reason());
        else
            QObject::connect(cancel, &CancelToken::cancelled, &bound,
                             [&bound, cancel] { bound.cancelWith(cancel->reason()); });
    }
    QList<QPair<QByteArray, QByteArray>> headers =
        peerAuthHeaders(session.outgoingPairId, deps.context.ownFingerprint(), session.sessionToken);
    if (!body.isEmpty())
        headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    // An empty path addresses the session itself: GET then reads its state and DELETE ends it.
    const QUrl url =
        httpsUrl(session.host.ip, session.host.port, apiPath("webcam/sessions/") + session.sessionId + path);
    // Awaited here instead of returning the task, because the local token must live until the
    // reply has come.
    co_return co_await deps.sessionClient.send(std::move(method), url, headers, std::move(body), &bound);
}

QCoro::Task<PeerReply> OutgoingSessionEngine::deleteRemoteSession(OutgoingWebcamSession session,
                                                                  std::chrono::milliseconds limit) {
    return sendToHost(std::move(session), "DELETE", QString(), {}, nullptr, limit);
}

// Asks the host to stop before ending anything here. True means the session is over; false means
// it still stands because the host did not confirm, for instance after a time-out or a status 500,
// and the user may try again.
QCoro::Task<bool> OutgoingSessionEngine::stopOutgoingSession(QString sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        co_return true;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<PeerReply> reply;
    try {
        reply = co_await deleteRemoteSession(*current, deps_.limits.stopRequest);
    } catch (...) {
        qCInfo(logWebcamSession).noquote() << withError(QStringLiteral("Stop request to the host failed"),
                                                        errorText(std::current_exception()));
    }
    if (!*alive)
        co_return true;
    const OutgoingWebcamSession* still = session(sessionId);
    if (!still) {
        // The session vanished during the request. That counts as stopped, except when it was lost
        // through the reconnect limit, where the host did not necessarily stop.
        const std::optional<EndedWebcamSession>& ended = deps_.engine.state().lastEnded;
        co_return !(ended && ended->first == u"reconnect-timeout");
    }
    // The host no longer knows the session, or already said it ended: it is over here too.
    if ((reply && (reply->isSuccess() || reply->status == 404)) ||
        still->state.phase == WebcamSessionPhase::ended) {
        co_await endOutgoingSession();
        co_return true;
    }
    co_return false;
}

// Ends the session here first and tells the host afterwards, so a slow or unreachable host does
// not keep the slot occupied.
QCoro::Task<void> OutgoingSessionEngine::endOutgoingSession(OutgoingSessionEnd end) {
    const OutgoingWebcamSession* current = session();
    if (!current)
        co_return;
    // The slot is about to be emptied, but the later steps still need the session's id, host and
    // credentials.
    const OutgoingWebcamSession ending = *current;
    const std::shared_ptr<bool> alive = alive_;
    // Cancelling can let the start clean up its own slot; the clearing below works by id and then
    // finds nothing to do.
    if (ending.starting)
        start_.cancelPending(QStringLiteral("Session ended"));
    co_await clearOutgoingSession(ending.sessionId, end.cancelTransfers, end.reason);
    if (!*alive)
        co_return;
    // Transfers under way may finish: the lease lives on for a while.
    if (!end.cancelTransfers)
        deps_.engine.dependencies().transfers.scheduleLeaseExpiry(ending.sessionId);
    if (end.notifyHost) {
        try {
            // A 404 is as good as a success: the host has already let the session go. Other
            // failures are only logged, since this side is over either way.
            const PeerReply reply = co_await deleteRemoteSession(ending, deps_.limits.stopRequest);
            if (!reply.isSuccess() && reply.status != 404)
                qCInfo(logWebcamSession).noquote() << withError(
                    QStringLiteral("Host refused the end of the session"), describePeerError(reply));
        } catch (...) {
            qCInfo(logWebcamSession).noquote()
                << withError(QStringLiteral("Telling the host the session ended failed"),
                             errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    if (end.quickScan)
        co_await deps_.engine.dependencies().context.quickScan(true);
}

QCoro::Task<void> OutgoingSessionEngine::clearOutgoingSession(QString sessionId, bool cancelTransfers,
                                                              QString reason) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        co_return;
    // This copy keeps the runtime and the last state usable once the slot is empty.
    const OutgoingWebcamSession cleared = *current;
    // Slot and end reason change together, so nobody sees an empty slot without its reason;
    // stopOutgoingSession reads that reason.
    deps_.engine.changeState({.clearOutgoing = true, .lastEnded = EndedWebcamSession{reason, sessionId}});
    deps_.engine.updateLiveKeepAwake();
    teardownControllerRuntime(cleared.runtime);
    // An error code from the host takes precedence over our own reason. The second argument is
    // true when the host failed or our reason is a time-out: reconnect-timeout gives true, sleep
    // gives false unless the phase is failed.
    if (cleared.runtime->trace)
        cleared.runtime->trace->stopPreviewTrace(cleared.state.stableErrorCode.value_or(reason),
                                                 cleared.state.phase == WebcamSessionPhase::failed ||
                                                     reason.endsWith(QStringLiteral("timeout")));
    if (cancelTransfers)
        co_await deps_.engine.dependencies().transfers.expireTransferLease(sessionId);
}

// Releases what the runtime holds; a second call does nothing. The closed flag is set first so
// that callbacks arriving during the teardown find the session over.
void OutgoingSessionEngine::teardownControllerRuntime(
    const std::shared_ptr<ControllerPreviewRuntime>& runtime) {
    if (runtime->closed)
        return;
    runtime->closed = true;
    runtime->statePollTimer.reset();
    runtime->negotiationTimer.reset();
    runtime->reconnectTimer.reset();
    runtime->statsTimer.reset();
    runtime->pendingRemoteCandidates.clear();
    runtime->pendingLocalCandidates.clear();
    runtime->previousStats.clear();
    runtime->pinHold.reset();
    // The pointer is taken out before closing, so a closed report raised by close() meets a closed
    // runtime without a connection and starts no reconnect.
    if (const std::shared_ptr<PeerConnection> connection = std::exchange(runtime->peerConnection, nullptr))
        connection->close();
}

QCoro::Task<void> OutgoingSessionEngine::addOutgoingRemoteCandidates(QString sessionId,
                                                                     QList<IceCandidateDto> batch) {
    return candidates_.addOutgoingRemoteCandidates(std::move(sessionId), std::move(batch));
}

QCoro::Task<void> OutgoingSessionEngine::endOutgoingSessionStep(bool terminating) {
    // Needed besides the cancelling in endOutgoingSession, which returns early while a start has
    // not yet taken the slot.
    start_.cancelPending(QStringLiteral("Session ended"));
    // Also when the program quits: the host would otherwise wait for the reconnect limit with its
    // camera open.
    const OutgoingSessionEnd end{.reason = terminating ? QStringLiteral("app-termination")
                                                       : QStringLiteral("sleep"),
                                 .notifyHost = true,
                                 .quickScan = !terminating};
    co_await endOutgoingSession(end);
}

QCoro::Task<void> OutgoingSessionEngine::endOutgoingUnpairedStep(QString fingerprint) {
    const OutgoingWebcamSession* current = session();
    if (current && sameFingerprint(current->host.fingerprint, fingerprint)) {
        // Without pairing the transfers are cancelled with the session, rather than being given
        // time to finish under the lease.
        const OutgoingSessionEnd end{.reason = QStringLiteral("unpaired"), .cancelTransfers = true};
        co_await endOutgoingSession(end);
    }
}

void OutgoingSessionEngine::markOutgoingInterrupted() {
    if (const OutgoingWebcamSession* current = session())
        onOutgoingConnectionInterrupted(current->sessionId);
}

std::optional<QString> OutgoingSessionEngine::outgoingSessionId() const {
    const OutgoingWebcamSession* current = session();
    return current ? std::optional(current->sessionId) : std::nullopt;
}

void OutgoingSessionEngine::forgetPendingArtifact(const QString& artifactId) {
    const OutgoingWebcamSession* current = session();
    if (!current)
        return;
    // Recorded even if the artifact is not pending now; otherwise the next document that lists it
    // would add it to the pending list again.
    current->runtime->knownArtifactIds.insert(artifactId);
    // Nothing visible would change, so no state change is sent.
    if (!current->pendingArtifactIds.contains(artifactId) && current->viewedArtifactId != artifactId)
        return;
    editSession(current->sessionId, [&artifactId](OutgoingWebcamSession& changed) {
        changed.pendingArtifactIds.removeAll(artifactId);
        if (changed.viewedArtifactId == artifactId)
            changed.viewedArtifactId.reset();
    });
}

// Answers with the currently selected camera, provided the host's last state lists the artifact;
// there is no name otherwise.
std::optional<QString> OutgoingSessionEngine::remoteCameraNameForArtifact(const QString& artifactId) const {
    const OutgoingWebcamSession* current = session();
    if (current && current->state.artifact(artifactId))
        return current->state.selectedCameraName;
    return std::nullopt;
}

// Takes one reading at once and then repeats it by timer, replacing a timer from an earlier call.
void OutgoingSessionEngine::startReceiverStats(const QString& sessionId) {
    const OutgoingWebcamSession* current = session(sessionId);
    if (!current)
        return;
    const std::shared_ptr<ControllerPreviewRuntime> runtime = current->runtime;
    runtime->statsTimer.reset();
    collectReceiverStats(sessionId, runtime);
    const std::shared_ptr<bool> alive = alive_;
    // The runtime owns the timer, so a shared pointer in the timer's callback would keep the
    // runtime alive in a cycle.
    const std::weak_ptr<ControllerPreviewRuntime> watched = runtime;
    runtime->statsTimer =
        startRuntimeTimer(deps_.limits.receiverStats, true, [this, alive, sessionId, watched] {
            if (const auto still = watched.lock(); still && *alive)
                collectReceiverStats(sessionId, still);
        });
}

// Reads the connection's statistics for two purposes: noticing that frames are decoded again after
// an interruption, and writing a profile to the trace while profiling is on.
QCoro::Task<void>
OutgoingSessionEngine::collectReceiverStats(QString sessionId,
                                            std::shared_ptr<ControllerPreviewRuntime> runtime) {
    const bool profiling = captureProfilingEnabled();
    // In normal viewing nothing is read: only a preview that is interrupted needs to see frames again.
    if (!profiling && !(runtime->trace && runtime->trace->interrupted()))
        co_return;
    if (runtime->closed || runtime->statsBusy || !session(sessionId) || !runtime->peerConnection)
        co_return;
    runtime->statsBusy = true;
    // Teardown can take the connection out of the runtime during the wait; this reference keeps
    // the object valid until the reading is done.
    const std::shared_ptr<PeerConnection> connection = runtime->peerConnection;
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        const QList<RtcStatsEntry> report = co_await connection->getStats();
        if (*alive && !runtime->closed && session(sessionId)) {
            const RtcStatsEntry* rtp = findVideoRtp(report, false);
            const std::optional<qint64> frames =
                rtp ? std::optional(statInteger(rtp->values.value(QStringLiteral("framesDecoded"))))
                    : std::nullopt;
            // Two readings in a row are needed: after an interruption the first, say 900 frames,
            // is stored as the baseline, and a following 930 proves that video flows. A report
            // without video statistics clears the baseline.
            const std::optional<qint64> previous = std::exchange(runtime->lastFramesDecoded, frames);
            if (previous && frames && *frames > *previous && runtime->firstFrame && runtime->trace &&
                runtime->trace->interrupted())
                runtime->trace->markPreviewStarted(
                    {{QStringLiteral("basis"), QStringLiteral("decoded-after-reconnect")}});
            const qint64 now = SessionCameraRuntime::monotonicMillis();
            // Readings come at the rate of the statistics timer, but a profile is written at most
            // once per profileInterval.
            if (profiling && runtime->trace &&
                now - runtime->lastProfileAt >= deps_.limits.profileInterval.count()) {
                runtime->lastProfileAt = now;
                const RtpStatsSummary summary = summarizeRtpStats(report, false, runtime->previousStats);
                const VideoRenderer& renderer = connection->renderer();
                TraceFields fields = summary.fields;
                fields.append({QStringLiteral("details"),
                               connectionDetails(runtime->codec, *connection) + QStringLiteral(", track=") +
                                   boolText(runtime->trackSeen) + QStringLiteral(", firstFrame=") +
                                   boolText(runtime->firstFrame) + QStringLiteral(", renderer=") +
                                   QString::number(renderer.videoWidth()) + u'x' +
                                   QString::number(renderer.videoHeight()) + QStringLiteral(", ") +
                                   summary.text});
                runtime->trace->event(QStringLiteral("profile"), fields);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // A failed reading is no news once the runtime is closed, so it is reported only for a session
    // still running.
    if (failure && !runtime->closed)
        warnStatsCollectionFailed(QStringLiteral("controller][rx"), failure);
    runtime->statsBusy = false;
}
