/*
 * Asks controllers at a fixed period what became of an artifact, with one repeating timer per
 * artifact key. Each tick first checks that the job is still the sender's current one under a
 * valid lease, and ends the polling otherwise. The answer then leads to a resend, to the end of
 * the polling or to the job's cancellation by the sender; other answers and failed requests just
 * wait for the next tick.
 */
#include "captures/send/ReceiverStatusPoll.h"

#include "captures/Loggers.h"
#include "captures/send/ArtifactSender.h"
#include "captures/send/ArtifactSenderContext.h"
#include "captures/send/ControllerArtifactUrl.h"
#include "captures/send/PeerReplyError.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "core/ConsoleLog.h"
#include "core/ControlCharacters.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"

ReceiverStatusPoll::ReceiverStatusPoll(Dependencies deps)
    : deps_(std::move(deps)) {}

ReceiverStatusPoll::~ReceiverStatusPoll() {
    *alive_ = false;
}

void ReceiverStatusPoll::scheduleStatusPoll(const Job& job) {
    const QString key = artifactKey(job->sessionId, job->manifest.artifactId);
    // A second call keeps the running timer and its phase; the first request goes out one full
    // period after scheduling.
    if (timers_.contains(key))
        return;
    // A tick can remove its own timer from the map, so deletion is put off until the timer's
    // signal handler has returned.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* ended) {
        ended->stop();
        ended->deleteLater();
    });
    // A weak pointer, so that the timer does not keep a released job alive; the next tick then
    // removes the timer.
    const std::weak_ptr<OutgoingArtifactTransfer> polled = job;
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, polled, key] {
        if (const Job live = polled.lock())
            pollReceiverStatus(live);
        else
            stop(key);
    });
    timer->start(deps_.period);
    timers_.insert(key, std::move(timer));
}

void ReceiverStatusPoll::stop(const QString& key) {
    timers_.remove(key);
}

void ReceiverStatusPoll::stopSession(const QString& sessionId) {
    // The colon keeps session "s1" from also matching the keys of "s10".
    const QString prefix = sessionId + QLatin1Char(':');
    timers_.removeIf([&](const auto& item) { return item.key().startsWith(prefix); });
}

void ReceiverStatusPoll::stopAll() {
    timers_.clear();
}

bool ReceiverStatusPoll::hasValidLease(const QString& sessionId) const {
    const std::optional<ArtifactTransferLease> lease = deps_.transfers.leaseOf(sessionId);
    return lease && !deps_.transfers.isLeaseExpired(*lease);
}

QCoro::Task<void> ReceiverStatusPoll::pollReceiverStatus(Job job) {
    const std::shared_ptr<bool> alive = alive_;
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    const QString key = artifactKey(sessionId, artifactId);
    // Comparing the pointers also rules out a job that was replaced by another under the same ids.
    const bool live = !job->completed && !job->canceled && deps_.sender.jobOf(sessionId, artifactId) == job &&
                      hasValidLease(sessionId);
    if (!live) {
        stop(key);
        co_return;
    }
    if (job->polling)
        co_return; // the request before is still out; it ends within one period
    const std::optional<QString> token = deps_.transfers.leaseTokenOf(sessionId);
    if (!token) {
        stop(key);
        co_return;
    }
    job->polling = true;
    try {
        deps_.pins.addFingerprintPin(job->peer.fingerprint, job->peer.ip, job->peer.port);
        // A status request never outlasts the poll period, so a controller that does not answer cannot
        // hold the next tick back, nor the retry its user asks for.
        CancelToken bounded;
        // The token is the context of both connections, so leaving the block drops them and a late
        // timeout cannot reach a dead object.
        QTimer::singleShot(deps_.period, &bounded, &CancelToken::cancel);
        // Ending the job aborts its status request at once instead of at the period's end.
        QObject::connect(job->cancelToken.get(), &CancelToken::cancelled, &bounded, &CancelToken::cancel);
        const PeerReply reply = requirePeerSuccess(co_await deps_.client.send(
            "GET", controllerArtifactUrl(*job),
            peerAuthHeaders(job->pairId, deps_.context.ownFingerprint(), *token), QByteArray(), &bounded));
        if (!*alive)
            co_return;
        const ArtifactTransferStatusDocument status =
            parseArtifactTransferStatusDocument(readJsonValue(reply.body));
        if (status.status == QStringLiteral("awaitingTransfer") && status.retryAvailable) {
            // Cleared before the resend, so the job no longer counts as having a request in flight
            // when the sender takes it up.
            job->polling = false;
            deps_.sender.requestResend(sessionId, artifactId);
        } else if (status.status == QStringLiteral("complete")) {
            // Only the polling ends here; the job itself is left as it is.
            stop(key);
        } else if (status.status == QStringLiteral("canceled")) {
            deps_.sender.endCanceledArtifact(job);
        }
    } catch (...) {
        if (!*alive)
            co_return;
        // The timer keeps running, so a failed request costs one period and is tried again at the
        // next tick.
        qCDebug(logArtifactTransfer).noquote()
            << withError(QStringLiteral("Status poll of artifact %1 failed").arg(artifactId),
                         escapeControlCharacters(errorText(std::current_exception())));
    }
    job->polling = false;
}
