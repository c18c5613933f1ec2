/*
 * Keeps the transfer leases of webcam sessions in memory, keyed by session id. A lease is added
 * first, then artifacts are reserved in it and released again, and a scheduled expiry removes it
 * when its timer fires. Each lease owns its timer, so removing the lease by any path also cancels
 * the pending expiry. Without a sender, handing over an artifact is refused.
 */
#include "captures/transfer/ArtifactTransferLeases.h"

#include "captures/Loggers.h"
#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"

ArtifactTransferLeases::ArtifactTransferLeases(std::chrono::milliseconds expiryDelay)
    : expiryDelay_(expiryDelay) {}

ArtifactTransferLeases::~ArtifactTransferLeases() = default;

void ArtifactTransferLeases::addSendingLease(const QString& pairId, const QString& leaseToken,
                                             const QString& sessionId) {
    // One lease per session: a second is refused even for the same pair, so a running lease and
    // its reservations are not overwritten.
    if (leases_.contains(sessionId))
        throw ApiError(409, QStringLiteral("webcam-busy"));
    Lease lease;
    lease.pairId = pairId;
    lease.tokenHash = hashToken(leaseToken);
    lease.token = leaseToken;
    lease.createdAt = Instant::nowUtc();
    leases_.insert(sessionId, std::move(lease));
}

void ArtifactTransferLeases::reserveArtifactInLease(const QString& sessionId, const QString& artifactId) {
    const auto found = leases_.find(sessionId);
    if (found == leases_.end())
        throw ApiError(404, QStringLiteral("session-not-found"));
    // A repeated reservation returns before the limits are tested, so it succeeds even when the
    // lease is full.
    if (found->reserved.contains(artifactId))
        return;
    // The two limits differ in status but share a code: 413 when the lease has no reservation
    // left, 429 when too many artifacts are active at once.
    if (found->reserved.size() >= maxReserved)
        throw ApiError(413, QStringLiteral("rate-limited"));
    if (found->active.size() >= maxActive)
        throw ApiError(429, QStringLiteral("rate-limited"));
    // The id enters both sets together, which keeps the active ids a subset of the reserved ones.
    found->reserved.insert(artifactId);
    found->active.insert(artifactId);
}

// Gives the artifact's place back under both limits. An unknown session or id changes nothing, so
// cleanup may call it more than once.
void ArtifactTransferLeases::releaseArtifactReservation(const QString& sessionId, const QString& artifactId) {
    const auto found = leases_.find(sessionId);
    if (found == leases_.end())
        return;
    found->reserved.remove(artifactId);
    found->active.remove(artifactId);
}

void ArtifactTransferLeases::scheduleLeaseExpiry(const QString& sessionId) {
    const auto found = leases_.find(sessionId);
    if (found == leases_.end())
        return;
    // This time is what leaseExpiry reports; the timer below does the removal. Scheduling again
    // restarts the full delay: with 30 s, calls at 0 s and 10 s end the lease at 40 s.
    found->expiresAt = Instant::nowUtc().addMicroseconds(
        std::chrono::duration_cast<std::chrono::microseconds>(expiryDelay_).count());
    // A new timer replaces (and so cancels) an earlier one of the session. The timer may go while its
    // own timeout runs (the expiry removes the lease), so it is deleted from the event loop.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* ended) {
        ended->stop();
        ended->deleteLater();
    });
    timer->setSingleShot(true);
    // Capturing this relies on the lease owning the timer: when leases_ is destroyed, the deleter
    // stops the timer, so it cannot fire into a dead object.
    QObject::connect(timer.get(), &QTimer::timeout, [this, sessionId] {
        // The coroutine takes its values as parameters, which are copied into its frame; captures
        // would live in the lambda object, which is gone after this statement. It catches
        // everything itself because nobody awaits the task.
        [](ArtifactTransferLeases* self, QString id) -> QCoro::Task<void> {
            try {
                co_await self->expireTransferLease(id);
            } catch (...) {
                qCWarning(logArtifactTransfer).noquote()
                    << withError(QStringLiteral("Transfer lease expiry failed"), errorText(std::current_exception()));
            }
        }(this, sessionId);
    });
    timer->start(expiryDelay_);
    found->expiry = std::move(timer);
}

// An unknown session is no error, so a timer and an explicit expiry may both ask for the same one.
QCoro::Task<void> ArtifactTransferLeases::expireTransferLease(QString sessionId) {
    // Taking the lease out first stops its timer and makes a second expiry find nothing.
    leases_.remove(sessionId);
    co_return;
}

QCoro::Task<void> ArtifactTransferLeases::expireTransferLeasesOfPeer(QString pairId) {
    // The ids are collected first because each expiry removes an entry from leases_, which would
    // invalidate the iterator of this loop.
    QStringList sessions;
    for (auto lease = leases_.cbegin(); lease != leases_.cend(); ++lease) {
        if (lease->pairId == pairId)
            sessions.append(lease.key());
    }
    for (const QString& sessionId : sessions)
        co_await expireTransferLease(sessionId);
}

QCoro::Task<void> ArtifactTransferLeases::expireAllTransferLeases() {
    // keys() returns a separate list, so the removals below do not disturb the loop.
    const QStringList sessions = leases_.keys();
    for (const QString& sessionId : sessions)
        co_await expireTransferLease(sessionId);
}

QCoro::Task<void> ArtifactTransferLeases::handOffCapturedArtifact(CapturedArtifact, ArtifactProgressCallback) {
    // Without a sender nothing can take the artifact over: it stays where the camera wrote it.
    throw ApiError(409, QStringLiteral("artifact-not-ready"));
    // Never reached, but it makes this function a coroutine, so the error arrives through the task
    // when awaited and not as a throw from the call itself.
    co_return;
}

std::optional<Instant> ArtifactTransferLeases::leaseExpiry(const QString& sessionId) const {
    const auto found = leases_.find(sessionId);
    // Empty both for an unknown session and for a lease whose expiry has not been scheduled;
    // callers cannot tell the two apart here.
    return found == leases_.end() ? std::nullopt : found->expiresAt;
}

qsizetype ArtifactTransferLeases::reservedCount(const QString& sessionId) const {
    const auto found = leases_.find(sessionId);
    return found == leases_.end() ? 0 : found->reserved.size();
}
