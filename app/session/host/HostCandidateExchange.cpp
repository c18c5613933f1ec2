/*
 * Carries ICE candidates both ways between the session's peer connection and the controller. Until
 * the runtime's remoteDescriptionSet is true, both directions are held in pending lists;
 * flushIncomingCandidates then sends the local ones and adds the remote ones. Outgoing batches
 * pass through the runtime's candidatePosts queue into postWithRetries, which backs off between
 * attempts and reports an interruption when time runs out. The flag has to be set before the
 * flush, or candidates arriving during it would land in a list already emptied.
 */
#include "session/host/HostCandidateExchange.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "net/client/PeerUrls.h"
#include "session/Loggers.h"
#include "session/host/BoundedRequest.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/webrtc/RemoteCandidates.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <algorithm>

using namespace std::chrono_literals;

HostCandidateExchange::HostCandidateExchange(WebcamSessionNotifier& engine)
    : engine_(engine) {}

void HostCandidateExchange::onIncomingIceCandidate(const QString& sessionId, int sdpMLineIndex,
                                                   const QString& candidate) {
    const std::optional<IceCandidateDto> local = hostIceCandidate(candidate, std::nullopt, sdpMLineIndex);
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!local || !session || session->runtime->closed)
        return;
    CapturePreviewRuntime& runtime = *session->runtime;
    if (runtime.remoteDescriptionSet) {
        // Started without awaiting, since this is a plain callback; the runtime's post queue keeps
        // the order.
        postCandidatesToController(sessionId, {*local});
    } else if (runtime.pendingLocalCandidates.size() < maxPendingLocalCandidates) {
        runtime.pendingLocalCandidates.append(*local);
    }
}

QCoro::Task<void> HostCandidateExchange::flushIncomingCandidates(QString sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        co_return;
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // Emptied before the first await, so a second flush finds nothing to send twice.
    const QList<IceCandidateDto> local = std::exchange(runtime->pendingLocalCandidates, {});
    // 100 candidates go out as one post of 64 and one of 36.
    for (qsizetype at = 0; at < local.size(); at += IceCandidateDto::maxBatchSize)
        co_await postCandidatesToController(sessionId, local.mid(at, IceCandidateDto::maxBatchSize));
    // Runs after the local posts have ended, which may take a while with retries; the runtime held
    // above stays valid even if the session has gone, and its closed flag is passed along.
    addRemoteCandidates(runtime->peerConnection.get(), std::exchange(runtime->pendingRemoteCandidates, {}),
                        runtime->remoteCandidateCount, runtime->closed);
}

QCoro::Task<void> HostCandidateExchange::postCandidatesToController(QString sessionId,
                                                                    QList<IceCandidateDto> candidates) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (candidates.isEmpty() || !session)
        co_return;
    // Posts of one session go out one after the other, in the order the candidates were gathered.
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // The flag is captured now, because by the time the job's turn comes the engine may no longer
    // be there to ask.
    const auto post = [this, alive = engine_.alive(), sessionId, candidates] {
        return postWithRetries(alive, sessionId, candidates);
    };
    co_await runtime->candidatePosts.run<void>(post);
}

QCoro::Task<void> HostCandidateExchange::postWithRetries(std::shared_ptr<bool> alive, QString sessionId,
                                                         QList<IceCandidateDto> candidates) {
    // Queued behind earlier posts, it may start after the engine is gone.
    if (!*alive)
        co_return;
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    QElapsedTimer trying;
    trying.start();
    std::chrono::milliseconds pause = deps.limits.candidateRetry;
    const QByteArray body = iceCandidateBatchJson(candidates);
    // Session and headers are read afresh on each attempt: the session may have ended or closed
    // during a pause, which ends the retries quietly.
    while (true) {
        const IncomingWebcamSession* session = engine_.incoming(sessionId);
        if (!session || session->runtime->closed)
            co_return;
        QList<QPair<QByteArray, QByteArray>> headers =
            peerAuthHeaders(session->outgoingPairId, deps.context.ownFingerprint(), session->sessionToken);
        headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        const QUrl url = httpsUrl(session->controller.ip, session->controllerPort,
                                  controllerSessionPath(sessionId) + QStringLiteral("/candidates"));
        QString failure;
        try {
            const PeerReply reply = co_await sendWithin(deps.sessionClient, deps.limits.controllerRequest,
                                                        "POST", url, headers, body);
            if (reply.isSuccess())
                co_return;
            failure = describePeerError(reply);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!*alive)
            co_return;
        // The coming pause counts too: if the window were 10 s, then after 9.5 s a pause of 1 s
        // would mean giving up now instead of sleeping past the end.
        if (std::chrono::milliseconds(trying.elapsed()) + pause > deps.limits.candidateRetryWindow) {
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Candidate post to the controller failed"), failure);
            engine_.lifecycle().onIncomingConnectionInterrupted(sessionId);
            co_return;
        }
        co_await QCoro::sleepFor(pause);
        if (!*alive)
            co_return;
        // Doubling stops at one second: a pause of 400 ms would be followed by 800 ms, then by 1 s
        // each time.
        pause = std::min<std::chrono::milliseconds>(pause * 2, 1s);
    }
}

QCoro::Task<void> HostCandidateExchange::addIncomingRemoteCandidates(QString sessionId,
                                                                     QList<IceCandidateDto> batch) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, QStringLiteral("session-not-found"));
    // Candidates still waiting for the offer count too, so that a controller cannot pile them up.
    const CapturePreviewRuntime& runtime = *session->runtime;
    // All or nothing: with 100 added and 20 waiting, a batch of 8 fits at exactly 128, while one
    // of 9 is refused whole.
    if (runtime.remoteCandidateCount + runtime.pendingRemoteCandidates.size() + batch.size() >
        maxRemoteCandidates)
        throw ApiError(413, QStringLiteral("rate-limited"));
    for (const IceCandidateDto& candidate : batch) {
        // The session is looked up again for each candidate, so one closed midway stops the batch
        // without an error.
        if (!co_await addIncomingRemoteCandidate(sessionId, candidate))
            break;
    }
}

QCoro::Task<bool> HostCandidateExchange::addIncomingRemoteCandidate(QString sessionId,
                                                                    IceCandidateDto candidate) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session || session->runtime->closed)
        co_return false;
    CapturePreviewRuntime& runtime = *session->runtime;
    if (!runtime.remoteDescriptionSet) {
        runtime.pendingRemoteCandidates.append(candidate);
    } else {
        // A candidate without a line index is added under index 0.
        if (runtime.peerConnection)
            runtime.peerConnection->addIceCandidate(candidate.sdpMLineIndex.value_or(0), candidate.candidate);
        ++runtime.remoteCandidateCount;
    }
    co_return true;
}
