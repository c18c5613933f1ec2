/*
 * Keeps the transfer leases as one published list: each change copies the list, edits the copy and
 * hands it to setState, while token hashes, tokens and expiry timers sit beside it in maps keyed
 * by session id. A session is registered first, then artifacts are reserved, change status and
 * stop being active, and finally the lease is scheduled to expire. Expiry ends the jobs of both
 * sides before it forgets the lease. Changes to an existing lease's entry go through
 * replaceTransferLease, which also brings the keep-awake reason in line with the active set.
 */
#include "captures/transfer/ArtifactTransferNotifier.h"

#include "captures/Loggers.h"
#include "core/ConsoleLog.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/power/KeepAwake.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"

namespace {

// The session id is appended, as in "webcam-transfer:s1", so each session holds a reason of its
// own and the end of one does not drop another's.
const QString keepAwakePrefix = QStringLiteral("webcam-transfer:");

// An artifact whose transfer has ended for good: it no longer holds one of the lease's places, so a
// long session keeps capturing after its hundredth artifact.
bool isFinished(const ArtifactTransferLease& lease, const QString& artifactId) {
    // An active artifact counts as unfinished whatever its status says, so a completed one gives
    // up its place only after removeActiveArtifact.
    if (lease.activeArtifactIds.contains(artifactId))
        return false;
    const auto state = lease.transfers.constFind(artifactId);
    if (state == lease.transfers.cend())
        return false;
    switch (state->status) {
    case ArtifactTransferStatus::complete:
    case ArtifactTransferStatus::canceled:
        return true;
    case ArtifactTransferStatus::failed:
        // A failure that can be retried keeps its place, since the same id may still be
        // transferred.
        return !state->retryAvailable;
    default:
        return false;
    }
}

// Counted afresh from the reserved ids. With 100 reserved and none active, 3 complete and 2 failed
// without retry leave 95.
qsizetype unfinishedCount(const ArtifactTransferLease& lease) {
    qsizetype count = 0;
    for (const QString& id : lease.reservedArtifactIds)
        count += isFinished(lease, id) ? 0 : 1;
    return count;
}

// The event that a change of an artifact's status logs; none for reserved and transferring.
std::optional<QString> statusEventName(ArtifactTransferStatus status) {
    switch (status) {
    case ArtifactTransferStatus::awaitingTransfer:
        return QStringLiteral("queued");
    case ArtifactTransferStatus::complete:
        return QStringLiteral("completed");
    case ArtifactTransferStatus::failed:
        return QStringLiteral("failed");
    case ArtifactTransferStatus::canceled:
        return QStringLiteral("canceled");
    default:
        return std::nullopt;
    }
}

// Works for an optional of any type QVariant can hold; an empty one becomes an invalid QVariant.
QVariant optionalValue(const auto& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

ArtifactTransferNotifier::ArtifactTransferNotifier(Dependencies dependencies)
    : progress_(dependencies.progress)
    , networkLog_(dependencies.networkLog)
    , recordOf_(std::move(dependencies.recordOf))
    , setKeepAwakeReason_(std::move(dependencies.setKeepAwakeReason))
    , expiryDelay_(dependencies.expiryDelay)
    , now_(std::move(dependencies.now)) {
    // setKeepAwake calls the function without a check, and calling an empty std::function throws,
    // so a default is put in here.
    if (!setKeepAwakeReason_)
        setKeepAwakeReason_ = [](const QString& reason, bool active) {
            ::setKeepAwakeReason(reason, active);
        };
}

ArtifactTransferNotifier::~ArtifactTransferNotifier() = default;

void ArtifactTransferNotifier::setSendingJobs(std::shared_ptr<OutgoingTransferJobs> jobs) {
    sending_ = std::move(jobs);
}

void ArtifactTransferNotifier::setReceivingJobs(std::shared_ptr<SessionTransferJobs> jobs) {
    receiving_ = std::move(jobs);
}

// Returns -1 when the session has no lease. The index holds only until the next setState, so it
// must be looked up again after anything that may change the list.
int ArtifactTransferNotifier::indexOfLease(const QString& sessionId) const {
    for (int i = 0; i < state().size(); ++i)
        if (state().at(i).sessionId == sessionId)
            return i;
    return -1;
}

std::optional<ArtifactTransferLease> ArtifactTransferNotifier::leaseOf(const QString& sessionId) const {
    const int index = indexOfLease(sessionId);
    return index < 0 ? std::nullopt : std::optional(state().at(index));
}

void ArtifactTransferNotifier::registerLease(const QString& pairId, const QString& leaseToken,
                                             const QString& sessionId, ArtifactTransferLeaseRole role) {
    // A session has at most one lease, whichever its role. The check comes before the hash is
    // stored, so a refused registration leaves the existing lease's token valid.
    if (indexOfLease(sessionId) >= 0)
        throw ApiError(409, QStringLiteral("webcam-busy"));
    ArtifactTransferLease lease;
    lease.sessionId = sessionId;
    lease.pairId = pairId;
    lease.role = role;
    lease.createdAt = now_();
    leaseTokenHashes_.insert(sessionId, hashToken(leaseToken));
    QList<ArtifactTransferLease> next = state();
    next.append(lease);
    setState(std::move(next));
}

void ArtifactTransferNotifier::addSendingLease(const QString& pairId, const QString& leaseToken,
                                               const QString& sessionId) {
    registerLease(pairId, leaseToken, sessionId, ArtifactTransferLeaseRole::sendingCapture);
    leaseTokens_.insert(sessionId, leaseToken);
}

void ArtifactTransferNotifier::registerReceivingLease(const QString& pairId, const QString& leaseToken,
                                                      const QString& sessionId) {
    registerLease(pairId, leaseToken, sessionId, ArtifactTransferLeaseRole::receivingController);
}

void ArtifactTransferNotifier::reserveArtifactInLease(const QString& sessionId, const QString& artifactId) {
    const int index = indexOfLease(sessionId);
    if (index < 0)
        throw ApiError(404, QStringLiteral("session-not-found"));
    ArtifactTransferLease lease = state().at(index);
    // Reserving an id again changes nothing and never meets the limits, even on a full lease; it
    // does not make the artifact active again either.
    if (lease.reservedArtifactIds.contains(artifactId))
        return;
    // The limit is on unfinished ids, not on all ids ever reserved: with 100 reserved and one of
    // them finished, the count is 99 and a 101st id is admitted.
    if (unfinishedCount(lease) >= maxReserved)
        throw ApiError(413, QStringLiteral("rate-limited"));
    if (lease.activeArtifactIds.size() >= maxActive)
        throw ApiError(429, QStringLiteral("rate-limited"));
    lease.reservedArtifactIds.insert(artifactId);
    lease.activeArtifactIds.insert(artifactId);
    lease.transfers.insert(artifactId, ArtifactTransferState{.artifactId = artifactId});
    replaceTransferLease(index, lease);
}

// Removing the last active id also lets the computer sleep: with a and b active, removing a keeps
// the reason and removing b drops it. The reservation remains, so the place is freed only if the
// status is final.
void ArtifactTransferNotifier::removeActiveArtifact(const QString& sessionId, const QString& artifactId) {
    const int index = indexOfLease(sessionId);
    if (index < 0)
        return;
    ArtifactTransferLease lease = state().at(index);
    lease.activeArtifactIds.remove(artifactId);
    replaceTransferLease(index, lease);
}

std::optional<TransferJobFacts>
ArtifactTransferNotifier::jobFacts(const std::shared_ptr<SessionTransferJobs>& side,
                                   const QString& key) const {
    return side ? side->transferJobFacts(key) : std::nullopt;
}

void ArtifactTransferNotifier::releaseArtifactReservation(const QString& sessionId,
                                                          const QString& artifactId) {
    const int index = indexOfLease(sessionId);
    if (index < 0)
        return;
    const QString key = artifactKey(sessionId, artifactId);
    // Once either side has a job for the artifact, the reservation belongs to that transfer and
    // must stay.
    if (jobFacts(receiving_, key) || jobFacts(sending_, key))
        return;
    ArtifactTransferLease lease = state().at(index);
    lease.reservedArtifactIds.remove(artifactId);
    lease.activeArtifactIds.remove(artifactId);
    lease.transfers.remove(artifactId);
    replaceTransferLease(index, lease);
}

bool ArtifactTransferNotifier::isLeaseExpired(const ArtifactTransferLease& lease) const {
    // A lease whose end has not been scheduled has no expiry time and never counts as expired.
    return lease.expiresAt && now_() > *lease.expiresAt;
}

ArtifactTransferLease ArtifactTransferNotifier::requireLease(const QString& sessionId) const {
    const int index = indexOfLease(sessionId);
    if (index < 0)
        throw ApiError(404, QStringLiteral("session-not-found"));
    // Covers the time between the expiry moment and the removal of the lease. For a lease ending
    // at 10:30:00, a call at exactly that instant still succeeds and one just after gets 401; once
    // expireTransferLease has removed it, the answer is 404.
    if (isLeaseExpired(state().at(index)))
        throw ApiError(401, QStringLiteral("transfer-expired"));
    return state().at(index);
}

void ArtifactTransferNotifier::setArtifactTransferStatus(const QString& sessionId, const QString& artifactId,
                                                         bool retryAvailable, ArtifactTransferStatus status,
                                                         std::optional<double> progress,
                                                         std::optional<QString> stableErrorCode,
                                                         bool clearStableErrorCode) {
    int index = indexOfLease(sessionId);
    if (index < 0)
        return;
    if (progress)
        progress_.setArtifactProgress(sessionId, artifactId, *progress);
    // This reference points into the current list and may dangle once the trace below has run its
    // listener, so the code after that reads the lease again by index.
    const ArtifactTransferLease& current = state().at(index);
    const ArtifactTransferState previous =
        current.transfers.value(artifactId, ArtifactTransferState{.artifactId = artifactId});
    // Only a change of status is logged; a repeated status still stores the new retry flag and
    // error code below. An artifact without a state is compared with a default one.
    if (previous.status != status) {
        if (const auto event = statusEventName(status)) {
            const bool sending = current.role == ArtifactTransferLeaseRole::sendingCapture;
            createTransferTrace(
                {{QStringLiteral("scope"), QStringLiteral("artifact")},
                 {QStringLiteral("session"), sessionId},
                 {QStringLiteral("artifact"), artifactId},
                 {QStringLiteral("direction"), sending ? QStringLiteral("send") : QStringLiteral("receive")}})
                ->finish(*event, {{QStringLiteral("reason"), optionalValue(stableErrorCode)}});
            // The trace's listener may have run code that changed the list.
            index = indexOfLease(sessionId);
            if (index < 0)
                return;
        }
    }
    ArtifactTransferLease lease = state().at(index);
    // The whole state is replaced, and clearStableErrorCode wins over a code passed in the same
    // call. The active set is not touched here, so a final status alone neither frees a place nor
    // ends the keep-awake reason.
    lease.transfers.insert(
        artifactId,
        ArtifactTransferState{.artifactId = artifactId,
                              .status = status,
                              .retryAvailable = retryAvailable,
                              .stableErrorCode = clearStableErrorCode ? std::nullopt : stableErrorCode});
    replaceTransferLease(index, lease);
}

// The index must come from the current list; a stale one would overwrite another session's lease.
void ArtifactTransferNotifier::replaceTransferLease(int index, const ArtifactTransferLease& lease) {
    QList<ArtifactTransferLease> next = state();
    next[index] = lease;
    setState(std::move(next));
    // Derived from the active set on each replacement, so callers never have to pair adding and
    // removing the reason themselves.
    setKeepAwake(lease.sessionId, !lease.activeArtifactIds.isEmpty());
}

void ArtifactTransferNotifier::setKeepAwake(const QString& sessionId, bool active) const {
    setKeepAwakeReason_(keepAwakePrefix + sessionId, active);
}

void ArtifactTransferNotifier::dropExpiryTimer(const QString& sessionId) {
    // Dropping the timer stops it (see scheduleLeaseExpiry).
    expiryTimers_.remove(sessionId);
}

// Calling this again moves the end: the new expiry time counts from now and the new timer takes
// the old one's place.
void ArtifactTransferNotifier::scheduleLeaseExpiry(const QString& sessionId) {
    const int index = indexOfLease(sessionId);
    if (index < 0)
        return;
    ArtifactTransferLease lease = state().at(index);
    // Instant is advanced in microseconds: the default 30 minutes become 1,800,000,000.
    lease.expiresAt =
        now_().addMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(expiryDelay_).count());
    replaceTransferLease(index, lease);
    dropExpiryTimer(sessionId);
    // The timer may be dropped while its own timeout runs (the expiry removes it), so it is deleted
    // from the event loop.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* ended) {
        // deleteLater only takes effect in the event loop, so the timer is stopped at once to keep
        // it from firing before then.
        ended->stop();
        ended->deleteLater();
    });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, this, [this, sessionId] {
        // The coroutine takes its values as parameters, which are copied into its frame. Captures
        // would live in the closure, which can be destroyed with the timer while the expiry is
        // still waiting.
        [](ArtifactTransferNotifier* self, QString id) -> QCoro::Task<void> {
            try {
                co_await self->expireTransferLease(id);
            } catch (...) {
                // Nothing awaits this task, so an exception is logged here or it would go
                // unnoticed.
                qCWarning(logArtifactTransfer).noquote() << withError(
                    QStringLiteral("Transfer lease expiry failed"), errorText(std::current_exception()));
            }
        }(this, sessionId);
    });
    timer->start(expiryDelay_);
    expiryTimers_.insert(sessionId, std::move(timer));
}

// Takes the id by value because the caller's string may be gone after the first wait. Calling it
// for a session without a lease is allowed: the removals then find nothing.
QCoro::Task<void> ArtifactTransferNotifier::expireTransferLease(QString sessionId) {
    dropExpiryTimer(sessionId);
    // Each side takes its jobs out of its maps before its first wait, so nothing new of the session is
    // sent or accepted while the expiry waits.
    if (const std::shared_ptr<OutgoingTransferJobs> sending = sending_)
        co_await sending->endSessionTransfers(sessionId);
    if (const std::shared_ptr<SessionTransferJobs> receiving = receiving_)
        co_await receiving->endSessionTransfers(sessionId);
    progress_.removeSessionProgress(sessionId);
    leaseTokenHashes_.remove(sessionId);
    leaseTokens_.remove(sessionId);
    // Looked up only after the waits, because other leases may have come or gone in the meantime
    // and shifted the positions.
    const int index = indexOfLease(sessionId);
    if (index >= 0) {
        QList<ArtifactTransferLease> next = state();
        next.removeAt(index);
        setState(std::move(next));
    }
    setKeepAwake(sessionId, false);
}

QCoro::Task<void> ArtifactTransferNotifier::expireAllTransferLeases() {
    // The ids are collected first because each expiry changes the list. The sessions then end one
    // after another, not in parallel.
    QStringList sessions;
    for (const ArtifactTransferLease& lease : state())
        sessions.append(lease.sessionId);
    for (const QString& sessionId : sessions)
        co_await expireTransferLease(sessionId);
}

QCoro::Task<void> ArtifactTransferNotifier::expireTransferLeasesOfPeer(QString pairId) {
    QStringList sessions;
    for (const ArtifactTransferLease& lease : state())
        if (lease.pairId == pairId)
            sessions.append(lease.sessionId);
    // A session that expired by itself while an earlier one was waiting does no harm here, as
    // expireTransferLease accepts a missing lease.
    for (const QString& sessionId : sessions)
        co_await expireTransferLease(sessionId);
}

QCoro::Task<void> ArtifactTransferNotifier::handOffCapturedArtifact(CapturedArtifact artifact,
                                                                    ArtifactProgressCallback progress) {
    // Without a sender nothing can take the artifact over: it stays where the camera wrote it.
    if (!sending_)
        throw ApiError(409, QStringLiteral("artifact-not-ready"));
    const std::shared_ptr<OutgoingTransferJobs> sending = sending_;
    co_await sending->handOffCapturedArtifact(std::move(artifact), std::move(progress));
}

std::shared_ptr<ProfileTrace> ArtifactTransferNotifier::createTransferTrace(const TraceFields& fields) const {
    const QString session = traceText(traceField(fields, u"session")).value_or(QString());
    const QString artifact = traceText(traceField(fields, u"artifact")).value_or(QString());
    const bool sending = traceText(traceField(fields, u"direction")) == QStringLiteral("send");
    const QString key = artifactKey(session, artifact);
    const std::optional<TransferJobFacts> outgoing = jobFacts(sending_, key);
    const std::optional<TransferJobFacts> incoming = jobFacts(receiving_, key);
    // The record lookup is optional; without it the fields rest on the jobs alone.
    const std::optional<RecordEntry> record = recordOf_ ? recordOf_(artifact) : std::nullopt;

    // When sending, the device comes from the outgoing job; when receiving, it is the capture
    // alias in the record.
    std::optional<QString> device = sending ? (outgoing ? outgoing->device : std::nullopt)
                                            : (record ? record->captureAlias : std::nullopt);
    std::optional<QString> filename = record ? record->mediaFileName : std::nullopt;
    if (!filename && incoming)
        filename = incoming->mediaFileName;
    // Kind and size are taken from the outgoing job, then the incoming job, then the record, each
    // on its own: an outgoing job without a size still gives the kind while the record supplies
    // the bytes. The filename prefers the record instead.
    std::optional<RecordKind> kind = outgoing ? outgoing->kind : std::nullopt;
    if (!kind && incoming)
        kind = incoming->kind;
    if (!kind && record)
        kind = record->kind;
    std::optional<qint64> fileBytes = outgoing ? outgoing->fileBytes : std::nullopt;
    if (!fileBytes && incoming)
        fileBytes = incoming->fileBytes;
    if (!fileBytes && record)
        fileBytes = record->fileSize;

    TraceFields completed = fields;
    setTraceField(completed, QStringLiteral("device"), optionalValue(device));
    setTraceField(completed, QStringLiteral("filename"), optionalValue(filename));
    setTraceField(completed, QStringLiteral("kind"), kind ? QVariant(enumName(*kind)) : QVariant());
    setTraceField(completed, QStringLiteral("fileBytes"), optionalValue(fileBytes));
    // A trace is returned even without a network log, so callers such as setArtifactTransferStatus
    // can finish it without a null check.
    if (!networkLog_)
        return std::make_shared<ProfileTrace>(QStringLiteral("Transfer"), completed, nullptr, nullptr);
    return networkLog_->createTrace(QStringLiteral("Transfer"), completed);
}

void ArtifactTransferNotifier::dispose() {
    // Must run before the list is emptied, as the list is what tells which sessions may hold a
    // keep-awake reason.
    for (const ArtifactTransferLease& lease : state())
        setKeepAwake(lease.sessionId, false);
    // Stops the timers, so no scheduled expiry starts after the disposal. Unlike an expiry, this
    // method waits for nothing.
    expiryTimers_.clear();
    if (sending_)
        sending_->disposeTransfers();
    if (receiving_)
        receiving_->disposeTransfers();
    leaseTokenHashes_.clear();
    leaseTokens_.clear();
    reservedMediaNames_.clear();
    setState({});
}

std::optional<QString> ArtifactTransferNotifier::leaseTokenOf(const QString& sessionId) const {
    // Only addSendingLease stores the token itself, so a receiving lease yields nothing here.
    const auto found = leaseTokens_.constFind(sessionId);
    return found == leaseTokens_.cend() ? std::nullopt : std::optional(*found);
}

bool ArtifactTransferNotifier::leaseTokenMatches(const QString& sessionId, QStringView token) const {
    const auto found = leaseTokenHashes_.constFind(sessionId);
    // A session without a stored hash never matches, whatever the token.
    return found != leaseTokenHashes_.cend() && constantTimeEquals(hashToken(token), *found);
}
