/*
 * Passes ICE candidates both ways between this controller's peer connection and the host. Both
 * directions have a queue in the session's ControllerPreviewRuntime: local candidates wait there
 * while `starting` is set, remote ones while `remoteDescriptionSet` is false.
 * flushOutgoingCandidates empties both queues, so it has to run after the answer has cleared the
 * first flag and set the second. Sessions are looked up by id at the start of a method, as one may
 * have ended before a callback or request comes in.
 */
#include "session/controller/ControllerCandidateExchange.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "net/client/PeerUrls.h"
#include "session/Loggers.h"
#include "session/controller/ControllerPeerErrors.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/controller/OutgoingSessionEngine.h"
#include "session/webrtc/RemoteCandidates.h"

ControllerCandidateExchange::ControllerCandidateExchange(OutgoingSessionEngine& owner)
    : owner_(owner) {}

void ControllerCandidateExchange::onControllerIceCandidate(const QString& sessionId, int sdpMLineIndex,
                                                           const QString& candidate) {
    const std::optional<IceCandidateDto> local = hostIceCandidate(candidate, std::nullopt, sdpMLineIndex);
    const OutgoingWebcamSession* session = owner_.session(sessionId);
    if (!local || !session || session->runtime->closed)
        return;
    ControllerPreviewRuntime& runtime = *session->runtime;
    // The post is started without being awaited; it handles a failed request itself, as no token
    // is passed. During the start, a candidate that finds the queue full is dropped without an
    // error.
    if (!session->starting)
        postCandidatesToHost(sessionId, {*local});
    else if (runtime.pendingLocalCandidates.size() < ControllerPreviewRuntime::maxPendingLocalCandidates)
        runtime.pendingLocalCandidates.append(*local);
}

QCoro::Task<void> ControllerCandidateExchange::flushOutgoingCandidates(QString sessionId,
                                                                       std::shared_ptr<CancelToken> cancel) {
    const OutgoingWebcamSession* session = owner_.session(sessionId);
    if (!session)
        co_return;
    const std::shared_ptr<ControllerPreviewRuntime> runtime = session->runtime;
    // Emptied before the first await, so that a candidate cannot be sent twice. 100 queued ones go
    // out as a post of 64 and one of 36.
    const QList<IceCandidateDto> local = std::exchange(runtime->pendingLocalCandidates, {});
    for (qsizetype at = 0; at < local.size() && !runtime->closed; at += IceCandidateDto::maxBatchSize)
        co_await postCandidatesToHost(sessionId, local.mid(at, IceCandidateDto::maxBatchSize), cancel);
    addRemoteCandidates(runtime->peerConnection.get(), std::exchange(runtime->pendingRemoteCandidates, {}),
                        runtime->remoteCandidateCount, runtime->closed);
}

QCoro::Task<void> ControllerCandidateExchange::postCandidatesToHost(QString sessionId,
                                                                    QList<IceCandidateDto> candidates,
                                                                    std::shared_ptr<CancelToken> cancel) {
    const OutgoingWebcamSession* session = owner_.session(sessionId);
    if (candidates.isEmpty() || !session)
        co_return;
    const std::shared_ptr<bool> alive = owner_.alive();
    std::exception_ptr failure;
    try {
        requireSuccess(co_await owner_.sendToHost(*session, "POST", QStringLiteral("/candidates"),
                                                  iceCandidateBatchJson(candidates), cancel.get(),
                                                  owner_.dependencies().limits.hostRequest));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !*alive)
        co_return;
    // The start's flush passes its token, so a cancelled start gets the exception and ends as a
    // whole.
    if (cancel && cancel->isCancelled())
        std::rethrow_exception(failure);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Candidate post to the host failed"), errorText(failure));
    owner_.onOutgoingConnectionInterrupted(sessionId);
}

QCoro::Task<void> ControllerCandidateExchange::addOutgoingRemoteCandidates(QString sessionId,
                                                                           QList<IceCandidateDto> batch) {
    const OutgoingWebcamSession* session = owner_.session(sessionId);
    if (!session)
        throw ApiError(404, QStringLiteral("session-not-found"));
    // Candidates still waiting for the answer count too, so that a host cannot pile them up.
    ControllerPreviewRuntime& runtime = *session->runtime;
    // The whole batch is judged before any of it is stored: 100 added, 20 waiting and 9 new make
    // 129, which is refused.
    if (runtime.remoteCandidateCount + runtime.pendingRemoteCandidates.size() + batch.size() >
        ControllerPreviewRuntime::maxRemoteCandidates)
        throw ApiError(413, QStringLiteral("rate-limited"));
    // Before the answer is the remote description they wait, and count once the flush adds them.
    if (!runtime.remoteDescriptionSet)
        runtime.pendingRemoteCandidates.append(batch);
    else
        addRemoteCandidates(runtime.peerConnection.get(), batch, runtime.remoteCandidateCount,
                            runtime.closed);
    // Nothing is awaited here; this makes the method a coroutine, so its errors reach the caller
    // through the task.
    co_return;
}
