/*
 * Keeps an incoming artifact's record, its state in the session's transfer lease and its running
 * upload in step. The host's descriptor drives syncRemoteArtifactStatus, which hands a failure to
 * markIncomingArtifactFailed and a cancellation to cancelIncomingArtifact; retryFailedDownload
 * reopens a failure that allows it. All state is reached through the shared receiver. Other work
 * can run at each co_await, so a status read before one may be out of date after it.
 */
#include "captures/followup/ArtifactFollowUp.h"

#include "artifacts/RemoteArtifactSession.h"
#include "captures/receive/ArtifactReceiver.h"
#include "captures/records/RecordTransitions.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/wire/ApiError.h"

namespace {

using S = WebcamArtifactStatus;

const QString kTransferExpired = QStringLiteral("transfer-expired");

bool oneOf(S status, std::initializer_list<S> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// An absent value stays absent and does not turn into 0.
std::optional<qint64> widened(std::optional<int> value) {
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

} // namespace

ArtifactFollowUp::ArtifactFollowUp(std::shared_ptr<ArtifactReceiver> receiver)
    : receiver_(std::move(receiver)) {}

// Moves the record by as many steps as the host's status implies, so missed reports do no harm. A
// video still at requested when the host reports transferring goes through recording, finalizing
// and awaitingTransfer to transferring in one call. A host status of complete takes it no further
// than awaitingTransfer. The session is held by reference across the awaits and must outlive them.
QCoro::Task<void> ArtifactFollowUp::syncRemoteArtifactStatus(RemoteArtifactSession& session,
                                                             ArtifactDescriptor descriptor) {
    RecordsNotifier& records = receiver_->records();
    const QString id = descriptor.artifactId;
    const std::optional<QString> outgoing = session.outgoingSessionId();
    std::optional<RecordEntry> record = records.recordWithId(id);
    if (!record)
        co_return;
    // Comes before the check for ended records, because the transfer state has to fail too, even
    // when the record has already ended as failed. Without an outgoing session there is no lease
    // to update and nothing happens.
    if (descriptor.status == S::failed) {
        if (outgoing) {
            QCoro::Task<void> failing = markIncomingArtifactFailed(
                id, descriptor.retryAvailable, *outgoing,
                descriptor.stableErrorCode.value_or(QStringLiteral("artifact-not-ready")));
            co_await failing;
        }
        co_return;
    }
    // An ended record is not moved again by whatever the host still reports.
    if (record->status == RecordStatus::complete || record->status == RecordStatus::missingFile ||
        record->status == RecordStatus::canceled || record->status == RecordStatus::failed)
        co_return;
    if (descriptor.status == S::canceled) {
        if (outgoing) {
            QCoro::Task<ArtifactTransferCancelResult> canceling = cancelIncomingArtifact(*outgoing, id);
            const ArtifactTransferCancelResult result = co_await canceling;
            // With alreadyComplete the artifact had arrived before the cancellation, so the
            // session does not drop it here; after the other results there is nothing left to wait
            // for.
            if (result != ArtifactTransferCancelResult::alreadyComplete)
                session.forgetPendingArtifact(id);
        }
        co_return;
    }
    if (descriptor.status == S::reserved)
        co_return;

    // Each step sees the record as the one before left it; a move that progress has overtaken is skipped.
    if (record->status == RecordStatus::requested) {
        const RecordTransitionValues values{.capturedAt = descriptor.capturedAt,
                                            .webcamName = session.remoteCameraNameForArtifact(id)};
        const RecordStatus next =
            descriptor.kind == RecordKind::photo ? RecordStatus::capturing : RecordStatus::recording;
        QCoro::Task<RecordEntry> moving = records.transitionRecord(id, next, values, true);
        record = co_await moving;
    }
    // The same facts go with both moves below, so that a later descriptor can still supply what an
    // earlier one lacked.
    const RecordTransitionValues facts{.width = widened(descriptor.width),
                                       .height = widened(descriptor.height),
                                       .fileSize = descriptor.sizeBytes,
                                       .capturedAt = descriptor.capturedAt,
                                       .durationMs = descriptor.durationMs};
    if (oneOf(descriptor.status, {S::finalizing, S::awaitingTransfer, S::transferring, S::complete}) &&
        (record->status == RecordStatus::capturing || record->status == RecordStatus::recording)) {
        QCoro::Task<RecordEntry> moving = records.transitionRecord(id, RecordStatus::finalizing, facts, true);
        record = co_await moving;
    }
    if (oneOf(descriptor.status, {S::awaitingTransfer, S::transferring, S::complete}) &&
        record->status == RecordStatus::finalizing) {
        QCoro::Task<RecordEntry> moving =
            records.transitionRecord(id, RecordStatus::awaitingTransfer, facts, true);
        record = co_await moving;
    }
    if (descriptor.status == S::transferring && record->status == RecordStatus::awaitingTransfer) {
        QCoro::Task<RecordEntry> moving = records.transitionRecord(id, RecordStatus::transferring, {}, true);
        co_await moving;
    }
}

// Leaves a completed or canceled transfer alone, but lets an already failed one through, so a
// repeated report can renew its error code and whether a retry is possible.
QCoro::Task<void> ArtifactFollowUp::markIncomingArtifactFailed(QString artifactId, bool retryAvailable,
                                                               QString sessionId, QString code) {
    ArtifactTransferNotifier& transfers = receiver_->transfers();
    const ArtifactTransferLease lease = transfers.requireLease(sessionId);
    // The iterator points into this function's own copy of the lease, so it stays valid across the
    // awaits but does not show later changes.
    const auto state = lease.transfers.constFind(artifactId);
    if (lease.role != ArtifactTransferLeaseRole::receivingController || state == lease.transfers.constEnd() ||
        state->status == ArtifactTransferStatus::complete ||
        state->status == ArtifactTransferStatus::canceled)
        co_return;
    const std::optional<RecordEntry> record = receiver_->records().recordWithId(artifactId);
    // A record that is missing or can no longer fail is passed over, and the transfer state still
    // fails below. The record goes first: if the store throws, the transfer state is unchanged and
    // the host's next report tries again.
    if (record && canTransitionRecord(*record, RecordStatus::failed)) {
        const RecordTransitionValues values{.errorCode = code};
        QCoro::Task<RecordEntry> failing =
            receiver_->records().transitionRecord(artifactId, RecordStatus::failed, values);
        co_await failing;
    }
    transfers.setArtifactTransferStatus(sessionId, artifactId, retryAvailable, ArtifactTransferStatus::failed,
                                        std::nullopt, code);
}

// Requires a receiving lease that has not expired and an artifact in it that failed with a retry
// allowed. The record is reopened before the transfer state changes, so if the store throws, the
// transfer still counts as failed and can be retried again.
QCoro::Task<void> ArtifactFollowUp::retryFailedDownload(QString sessionId, QString artifactId) {
    ArtifactTransferNotifier& transfers = receiver_->transfers();
    const ArtifactTransferLease lease = transfers.requireLease(sessionId);
    const auto state = lease.transfers.constFind(artifactId);
    if (lease.role != ArtifactTransferLeaseRole::receivingController || state == lease.transfers.constEnd() ||
        state->status != ArtifactTransferStatus::failed || !state->retryAvailable ||
        transfers.isLeaseExpired(lease))
        throw ApiError(409, QStringLiteral("artifact-not-ready"));
    QCoro::Task<RecordEntry> reopening = receiver_->records().retryRecord(artifactId);
    co_await reopening;
    transfers.setArtifactTransferStatus(sessionId, artifactId, true, ArtifactTransferStatus::awaitingTransfer,
                                        0.0, std::nullopt, true);
}

// Decides twice: once from the state as found, and again after the upload has been stopped,
// because that wait gives other work time to finish or cancel the artifact.
QCoro::Task<ArtifactTransferCancelResult> ArtifactFollowUp::cancelIncomingArtifact(QString sessionId,
                                                                                   QString artifactId) {
    using Result = ArtifactTransferCancelResult;
    ArtifactTransferNotifier& transfers = receiver_->transfers();
    RecordsNotifier& records = receiver_->records();
    // Null when there is no such upload, hence the checks below. The shared pointer keeps the
    // transfer object alive through the awaits, even if the receiver lets go of it.
    const std::shared_ptr<IncomingArtifactTransfer> incoming =
        receiver_->incomingTransfer(sessionId, artifactId);
    // A session without a lease is an ordinary outcome here, unlike in the two methods above,
    // which require one.
    const std::optional<ArtifactTransferLease> lease = transfers.leaseOf(sessionId);
    if (!lease)
        co_return Result::notActive;
    const auto found = lease->transfers.constFind(artifactId);
    const std::optional<ArtifactTransferState> state =
        found == lease->transfers.constEnd() ? std::nullopt : std::optional(*found);
    std::optional<RecordEntry> record = records.recordWithId(artifactId);
    // Either source is enough, since the record and the transfer state are changed one after the
    // other and can differ for a while.
    const auto isStatus = [&](RecordStatus recordStatus, ArtifactTransferStatus transferStatus) {
        return (record && record->status == recordStatus) || (state && state->status == transferStatus);
    };
    if ((incoming && incoming->complete) ||
        isStatus(RecordStatus::complete, ArtifactTransferStatus::complete))
        co_return Result::alreadyComplete;
    // The clean-up is run again for an artifact already canceled, so a cancellation that was cut
    // short is completed by the next call.
    if (isStatus(RecordStatus::canceled, ArtifactTransferStatus::canceled)) {
        QCoro::Task<void> stopping = ArtifactReceiver::stopIncomingUpload(incoming);
        co_await stopping;
        receiver_->cleanupIncomingTransfer(sessionId, artifactId, incoming);
        transfers.progress().clearArtifactProgress(artifactId, sessionId);
        QCoro::Task<bool> removing = records.removeCanceledRecord(artifactId);
        co_await removing;
        co_return Result::alreadyCanceled;
    }
    // A record still on its way that the status machine will not cancel (a recording) ends failed, so
    // that nothing waits for a transfer that has been called off.
    const auto cancelable = [](const RecordEntry& entry) {
        return canTransitionRecord(entry, RecordStatus::canceled) ||
               canTransitionRecord(entry, RecordStatus::failed);
    };
    if (!record || !cancelable(*record))
        co_return Result::notActive;
    QCoro::Task<void> stopping = ArtifactReceiver::stopIncomingUpload(incoming);
    co_await stopping;
    // The upload may have committed the record while it was being stopped.
    record = records.recordWithId(artifactId);
    if ((incoming && incoming->complete) || (record && record->status == RecordStatus::complete))
        co_return Result::alreadyComplete;
    // A record that became canceled during the wait is let through, so that the clean-up below
    // still takes place.
    if (!record || (!cancelable(*record) && record->status != RecordStatus::canceled))
        co_return Result::notActive;
    // The calls from here to the clearing of the progress run without a suspension, so other work
    // on the UI thread does not find the transfer canceled but still listed as active.
    transfers.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::canceled,
                                        std::nullopt, kTransferExpired);
    transfers.removeActiveArtifact(sessionId, artifactId);
    receiver_->cleanupIncomingTransfer(sessionId, artifactId, incoming);
    transfers.progress().clearArtifactProgress(artifactId, sessionId);
    QCoro::Task<bool> removing = records.removeCanceledRecord(artifactId);
    const bool removed = co_await removing;
    // A record that could not be removed as canceled, such as a recording, is failed instead; the
    // caller is told canceled either way.
    if (!removed) {
        QCoro::Task<void> failing = records.failRecord(artifactId, kTransferExpired);
        co_await failing;
    }
    co_return Result::canceled;
}
