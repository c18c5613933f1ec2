/*
 * Admits the artifacts that a session's lease allows, hands out their upload tokens and starts an
 * upload for an accepted part. prepareIncomingArtifact must come first: it creates or reuses the
 * entry in incomingTransfers_ and brings the record up to awaiting its transfer, and
 * receiveArtifactContent needs both that entry and a matching token. A wait can let a
 * cancellation, an expiry or another prepare run, so what was checked before it is checked again
 * after it. uploadingSessions_ and uploadsInProgress_ are read here but filled by ArtifactUpload,
 * a friend class. The ending methods empty the map and cancel the running uploads.
 */
#include "captures/receive/ArtifactReceiver.h"

#include "captures/Loggers.h"
#include "captures/receive/ArtifactUpload.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordTransitions.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "core/DeleteFileIfExists.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"
#include "net/http/RequestBody.h"

#include <algorithm>

namespace {

// The host receives these codes in an ApiError. The expiry code is also the trace reason and the
// error of the records left behind, so changing it changes all three.
const QString kTransferExpired = QStringLiteral("transfer-expired");
const QString kInvalidManifest = QStringLiteral("invalid-artifact-manifest");
const QString kInvalidSessionState = QStringLiteral("invalid-session-state");
const QString kArtifactNotReady = QStringLiteral("artifact-not-ready");

// The keys of the session's artifacts, in a fixed order.
QStringList keysOfSession(const QHash<QString, std::shared_ptr<IncomingArtifactTransfer>>& transfers,
                          const QString& sessionId) {
    // The separator belongs to the prefix, so that one session id may begin another: session "s1"
    // gives "s1:", which matches "s1:a7" but not "s12:a7".
    QStringList keys;
    const QString prefix = sessionId + u':';
    for (auto it = transfers.constBegin(); it != transfers.constEnd(); ++it)
        if (it.key().startsWith(prefix))
            keys.append(it.key());
    // A QHash iterates in no defined order, so without the sort the transfers of a session would
    // end in a varying order.
    keys.sort();
    return keys;
}

// Takes what follows the first colon: "s1:a7" gives "a7", and "s1:a:b" gives "a:b". A key without
// a colon comes back whole, because indexOf then gives -1 and mid starts at 0.
QString artifactIdOfKey(const QString& key) {
    return key.mid(key.indexOf(u':') + 1);
}

} // namespace

// Keeps references only, so the notifiers, the margins and the channel must outlive the receiver.
ArtifactReceiver::ArtifactReceiver(Dependencies dependencies)
    : transfers_(dependencies.transfers)
    , records_(dependencies.records)
    , margins_(dependencies.margins)
    , runner_(dependencies.runner)
    , probeLimitMs_(dependencies.probeLimitMs) {}

ArtifactReceiver::~ArtifactReceiver() = default;

// leaseOf can also return a lease that has run out, hence the separate expiry test. The bearer
// token is compared last, once the lease is known to cover this pair and this artifact.
bool ArtifactReceiver::verifyTransferLease(const QString& artifactId, const QString& pairId,
                                           const QString& sessionId, const QString& bearerToken) const {
    const std::optional<ArtifactTransferLease> lease = transfers_.leaseOf(sessionId);
    if (!lease || lease->role != ArtifactTransferLeaseRole::receivingController || lease->pairId != pairId ||
        !lease->reservedArtifactIds.contains(artifactId) || transfers_.isLeaseExpired(*lease))
        return false;
    return transfers_.leaseTokenMatches(sessionId, bearerToken);
}

// May be called again for the same artifact, for example after a failed upload. The transfer then
// stays the same and only the tokens are new. The record's kind and quality must match the
// manifest before anything is created.
QCoro::Task<ArtifactPrepareReply> ArtifactReceiver::prepareIncomingArtifact(ArtifactManifest manifest,
                                                                            QString pairId, QString sessionId,
                                                                            QString bearerToken) {
    const QString artifactId = manifest.artifactId;
    if (!verifyTransferLease(artifactId, pairId, sessionId, bearerToken))
        throw ApiError(401, kTransferExpired);
    const RecordEntry record = records_.requireRecord(artifactId);
    if (record.kind != manifest.kind || record.quality != manifest.quality)
        throw ApiError(409, kInvalidManifest);
    // A record that is already complete needs no transfer, no file names and no tokens, so it is
    // answered before the free space is asked for.
    if (record.status == RecordStatus::complete)
        co_return answerCompleteRecord(manifest, sessionId, record);

    const QString key = artifactKey(sessionId, artifactId);
    // A repeated prepare must carry the same manifest, compared in its encoded form. It then keeps
    // the file names and any poster already received; a different manifest is refused, since the
    // existing transfer was set up for the first one.
    if (const std::shared_ptr<IncomingArtifactTransfer> existing = incomingTransfers_.value(key)) {
        if (encodeArtifactManifest(existing->manifest) != encodeArtifactManifest(manifest))
            throw ApiError(409, kInvalidManifest);
    } else {
        QCoro::Task<void> creating = createIncomingTransfer(manifest, sessionId, record);
        co_await creating;
    }
    QCoro::Task<void> preparing = prepareRecordForTransfer(sessionId, manifest);
    co_await preparing;

    // The waits above let a cancellation or the lease's expiry run: tokens go only to a live transfer.
    const std::shared_ptr<IncomingArtifactTransfer> transfer = incomingTransfers_.value(key);
    if (!transfer || transfer->canceled)
        throw ApiError(409, kTransferExpired);
    ArtifactPrepareReply reply{.artifactId = artifactId, .media = {}, .poster = std::nullopt};
    const QString mediaToken = newSecretToken();
    // Only the hash is kept, while the token itself leaves in the reply. Overwriting the hash is
    // what makes the token of an earlier prepare worthless.
    transfer->mediaTokenHash = hashToken(mediaToken);
    reply.media = PreparedArtifactContent{.committed = false, .uploadToken = mediaToken};
    if (manifest.poster) {
        // A poster that arrived under an earlier prepare is not asked for again: the host sees it
        // as committed and gets no token for it.
        if (transfer->posterReceived) {
            reply.poster = PreparedArtifactContent{.committed = true, .uploadToken = std::nullopt};
        } else {
            const QString posterToken = newSecretToken();
            transfer->posterTokenHash = hashToken(posterToken);
            reply.poster = PreparedArtifactContent{.committed = false, .uploadToken = posterToken};
        }
    }
    transfers_.setArtifactTransferStatus(sessionId, artifactId, true,
                                         ArtifactTransferStatus::awaitingTransfer, std::nullopt, std::nullopt,
                                         true);
    co_return reply;
}

// The host may ask again about an artifact that has arrived, for example when it missed the last
// answer. Size, hash, width, height and duration must all equal the record's, otherwise the
// manifest describes another file and is refused. On a match both parts are reported as committed,
// so nothing is sent twice.
ArtifactPrepareReply ArtifactReceiver::answerCompleteRecord(const ArtifactManifest& manifest,
                                                            const QString& sessionId,
                                                            const RecordEntry& record) {
    const ArtifactContent& media = manifest.media;
    if (record.fileSize != media.sizeBytes || record.sha256 != media.sha256 || record.width != media.width ||
        record.height != media.height || record.durationMs != media.durationMs)
        throw ApiError(409, kInvalidManifest);
    transfers_.setArtifactTransferStatus(sessionId, manifest.artifactId, false,
                                         ArtifactTransferStatus::complete, 1.0, std::nullopt, true);
    transfers_.removeActiveArtifact(sessionId, manifest.artifactId);
    ArtifactPrepareReply reply{.artifactId = manifest.artifactId,
                               .media =
                                   PreparedArtifactContent{.committed = true, .uploadToken = std::nullopt},
                               .poster = std::nullopt};
    if (manifest.poster)
        reply.poster = PreparedArtifactContent{.committed = true, .uploadToken = std::nullopt};
    return reply;
}

// Everything after the storage check runs without a wait, so two prepares of the same artifact
// cannot both insert a transfer: the second finds the first one's entry and returns, provided that
// the manifests agree.
QCoro::Task<void> ArtifactReceiver::createIncomingTransfer(ArtifactManifest manifest, QString sessionId,
                                                           RecordEntry record) {
    QCoro::Task<void> storage = margins_.ensureTransferStorage(manifest.media.sizeBytes);
    co_await storage;
    // The lease may have expired, or another prepare of the same artifact made the transfer, while the
    // free space was read.
    const std::optional<ArtifactTransferLease> lease = transfers_.leaseOf(sessionId);
    if (!lease || transfers_.isLeaseExpired(*lease))
        throw ApiError(401, kTransferExpired);
    const QString key = artifactKey(sessionId, manifest.artifactId);
    if (const std::shared_ptr<IncomingArtifactTransfer> existing = incomingTransfers_.value(key)) {
        if (encodeArtifactManifest(existing->manifest) != encodeArtifactManifest(manifest))
            throw ApiError(409, kInvalidManifest);
        co_return;
    }
    // The caller's copy was read before the wait and may be stale. The alias is needed for naming
    // the media file, so a record without one cannot be admitted.
    record = records_.requireRecord(manifest.artifactId);
    if (!record.captureAlias)
        throw ApiError(409, kInvalidSessionState);
    const RecordsFolder& folder = records_.folder();
    QSet<QString>& reserved = transfers_.reservedMediaNames();
    const RecordMediaName media = folder.allocateRecordMediaName(
        *record.captureAlias, manifest.kind, manifest.artifactId, reserved, manifest.capturedAt);
    // If a step fails, the media name leaves the reserved set and the key leaves the map again.
    // Otherwise the name would stay taken and a later prepare would find a half-made transfer.
    try {
        auto transfer = std::make_shared<IncomingArtifactTransfer>();
        transfer->sessionId = sessionId;
        transfer->manifest = manifest;
        transfer->mediaFileName = media.name;
        transfer->mediaPath = media.path;
        if (manifest.poster) {
            const QString posterName = RecordsFolder::posterFileNameFor(manifest.artifactId);
            // The poster's name depends on the artifact id alone, so a file left by an earlier
            // transfer would lie at exactly this path. It is removed before the new transfer can
            // refer to it.
            folder.deleteRecordFile(posterName, true);
            transfer->posterFileName = posterName;
            transfer->posterPath = folder.resolveRecordFile(posterName);
        }
        incomingTransfers_.insert(key, transfer);
        transfers_.progress().setExpectedBytes({{manifest.artifactId, manifest.media.sizeBytes}}, sessionId);
    } catch (...) {
        reserved.remove(media.name);
        incomingTransfers_.remove(key);
        throw;
    }
}

// Brings the record to awaitingTransfer from wherever it stands. The tests follow one another
// rather than exclude one another, because each transition updates the local record that the next
// test reads: a requested photo passes through capturing and finalizing to awaitingTransfer in one
// call.
QCoro::Task<void> ArtifactReceiver::prepareRecordForTransfer(QString sessionId, ArtifactManifest manifest) {
    const QString id = manifest.artifactId;
    RecordEntry record = records_.requireRecord(id);
    if (record.status == RecordStatus::failed) {
        const ArtifactTransferLease lease = transfers_.requireLease(sessionId);
        const auto state = lease.transfers.constFind(id);
        // A failed record is taken up again only under a live lease whose entry for the artifact
        // still offers a retry. That flag is set when the upload fails, depending on its error
        // code.
        if (transfers_.isLeaseExpired(lease) || state == lease.transfers.constEnd() || !state->retryAvailable)
            throw ApiError(409, kArtifactNotReady);
        try {
            QCoro::Task<RecordEntry> retrying = records_.retryRecord(id);
            record = co_await retrying;
        } catch (const RecordOperationError&) {
            throw ApiError(409, kInvalidSessionState);
        }
    }
    const RecordTransitionValues captured{.capturedAt = manifest.capturedAt};
    const RecordTransitionValues facts{.width = manifest.media.width,
                                       .height = manifest.media.height,
                                       .fileSize = manifest.media.sizeBytes,
                                       .sha256 = manifest.media.sha256,
                                       .capturedAt = manifest.capturedAt,
                                       .durationMs = manifest.media.durationMs};
    try {
        // Only the capture time is given here; the size, hash and dimensions follow with the move
        // to finalizing.
        if (record.status == RecordStatus::requested) {
            const RecordStatus next =
                manifest.kind == RecordKind::photo ? RecordStatus::capturing : RecordStatus::recording;
            QCoro::Task<RecordEntry> moving = records_.transitionRecord(id, next, captured, true);
            record = co_await moving;
        }
        if (record.status == RecordStatus::capturing || record.status == RecordStatus::recording) {
            QCoro::Task<RecordEntry> moving =
                records_.transitionRecord(id, RecordStatus::finalizing, facts, true);
            record = co_await moving;
        }
        if (record.status == RecordStatus::finalizing) {
            QCoro::Task<RecordEntry> moving =
                records_.transitionRecord(id, RecordStatus::awaitingTransfer, facts, true);
            record = co_await moving;
        }
    } catch (const RecordOperationError&) {
        // The record changed under the prepare (canceled meanwhile, or gone).
        throw ApiError(409, kInvalidSessionState);
    }
    // A record that is already transferring is accepted too. An upload of the poster alone moves
    // it there, and the host may prepare again before it sends the media.
    if (record.status != RecordStatus::awaitingTransfer && record.status != RecordStatus::transferring)
        throw ApiError(409, kInvalidSessionState);
}

ArtifactTransferStatusDocument ArtifactReceiver::transferStatusDocument(const QString& sessionId,
                                                                        const QString& artifactId) const {
    const ArtifactTransferLease lease = transfers_.requireLease(sessionId);
    const auto state = lease.transfers.constFind(artifactId);
    if (state == lease.transfers.constEnd())
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    return ArtifactTransferStatusDocument{
        .artifactId = artifactId,
        .status = QString::fromLatin1(nameOf(state->status)),
        .progress = transfers_.progress().progressOfArtifact(sessionId, artifactId),
        .retryAvailable = state->retryAvailable,
        .stableErrorCode = state->stableErrorCode,
    };
}

// Gives a null pointer when there is no entry, and does not add one to the map.
std::shared_ptr<IncomingArtifactTransfer>
ArtifactReceiver::incomingTransfer(const QString& sessionId, const QString& artifactId) const {
    return incomingTransfers_.value(artifactKey(sessionId, artifactId));
}

// All three limits must hold at once. With two uploads running, a third is refused even for
// another session, and a poster and its media never run side by side.
bool ArtifactReceiver::uploadSlotFree(const IncomingArtifactTransfer& transfer,
                                      const QString& sessionId) const {
    return !transfer.partInProgress && !uploadingSessions_.contains(sessionId) &&
           uploadsInProgress_ < maxUploadsInProgress;
}

// The checks go from the lease over the transfer and the declared size to the token, and only then
// to the limits, so a host without a valid token learns nothing about running uploads. Nothing is
// reserved until all of them have passed.
QCoro::Task<ArtifactTransferStatusDocument>
ArtifactReceiver::receiveArtifactContent(QString artifactId, std::shared_ptr<RequestBody> body,
                                         ArtifactContentKind kind, UploadRequestHeaders headers,
                                         QString pairId, QString sessionId, QString bearerToken) {
    if (!verifyTransferLease(artifactId, pairId, sessionId, bearerToken))
        throw ApiError(401, kTransferExpired);
    const std::shared_ptr<IncomingArtifactTransfer> transfer = incomingTransfer(sessionId, artifactId);
    if (!transfer)
        throw ApiError(409, kArtifactNotReady);
    const std::optional<ArtifactContent> declared = kind == ArtifactContentKind::media
                                                        ? std::optional(transfer->manifest.media)
                                                        : transfer->manifest.poster;
    // A missing Content-Length is refused like a wrong one, because an empty optional never equals
    // the declared size. A poster upload for a manifest without a poster ends here as well, since
    // nothing is declared for it.
    if (!declared || headers.contentType != declared->contentType ||
        headers.contentLength != std::optional<quint64>(quint64(declared->sizeBytes))) {
        qCWarning(logArtifactTransfer).noquote()
            << QStringLiteral(
                   "Rejected %1 upload for %2: declaredType=%3, receivedType=%4, declaredBytes=%5, "
                   "receivedContentLength=%6")
                   .arg(QString::fromLatin1(nameOf(kind)), artifactId,
                        UploadRequestHeaders::printable(declared ? std::optional(declared->contentType)
                                                                 : std::nullopt),
                        UploadRequestHeaders::printable(headers.contentType),
                        UploadRequestHeaders::printable(declared ? std::optional(quint64(declared->sizeBytes))
                                                                 : std::nullopt),
                        UploadRequestHeaders::printable(headers.contentLength));
        throw ApiError(400, QStringLiteral("artifact-size-mismatch"));
    }
    // Reads the hash from the transfer at every call instead of keeping a copy. That is why the
    // second call, after the wait, notices a token that a new prepare has replaced or a
    // cancellation has removed.
    const auto tokenValid = [&] {
        const std::optional<QString>& hash =
            kind == ArtifactContentKind::media ? transfer->mediaTokenHash : transfer->posterTokenHash;
        return hash && headers.uploadToken && constantTimeEquals(hashToken(*headers.uploadToken), *hash);
    };
    if (!tokenValid())
        throw ApiError(401, QStringLiteral("invalid-upload-token"));
    const QString kUploadInProgress = QStringLiteral("upload-in-progress");
    // The first test spares the free-space query when the upload could not start anyway. The
    // second one decides, because another upload may have taken the place during the wait.
    if (!uploadSlotFree(*transfer, sessionId))
        throw ApiError(409, kUploadInProgress);
    QCoro::Task<void> storage = margins_.ensureTransferStorage(declared->sizeBytes);
    co_await storage;
    if (!uploadSlotFree(*transfer, sessionId))
        throw ApiError(409, kUploadInProgress);
    // The free-space query let a cancellation, the lease's expiry or a new prepare run meanwhile.
    if (transfer->canceled)
        throw ApiError(409, kTransferExpired);
    if (!tokenValid())
        throw ApiError(401, QStringLiteral("invalid-upload-token"));

    // There must be no wait between the last checks and this point: run() takes the upload's place
    // in the limits before it first suspends. The upload lives in this coroutine's frame, so it
    // has to be awaited to its end here.
    ArtifactUpload upload(*this, transfer, kind, *declared, sessionId, artifactId, std::move(body));
    QCoro::Task<ArtifactTransferStatusDocument> running = upload.run();
    co_return co_await running;
}

QCoro::Task<void> ArtifactReceiver::stopIncomingUpload(std::shared_ptr<IncomingArtifactTransfer> transfer) {
    if (!transfer)
        co_return;
    // The flag is set before the body is cancelled, so that the upload, once its read ends, sees a
    // cancellation and not a broken connection.
    transfer->canceled = true;
    transfer->mediaTokenHash.reset();
    transfer->posterTokenHash.reset();
    // Copied first, because the upload clears the transfer's own signal when it ends, which can
    // happen before the wait below begins. Without a signal no upload is running and there is
    // nothing to wait for.
    const std::optional<Completion> completion = transfer->completion;
    if (transfer->bodyIterator)
        transfer->bodyIterator->cancel();
    if (completion) {
        QCoro::Task<bool> ending = completion->waitWithin(uploadStopLimitMs);
        const bool ended = co_await ending;
        if (!ended)
            qCWarning(logArtifactReceive).noquote()
                << QStringLiteral("An upload for %1 did not stop within %2 ms; its transfer ends without it")
                       .arg(transfer->manifest.artifactId)
                       .arg(uploadStopLimitMs);
    }
}

void ArtifactReceiver::cleanupIncomingTransfer(const QString& sessionId, const QString& artifactId,
                                               const std::shared_ptr<IncomingArtifactTransfer>& transfer) {
    if (!transfer)
        return;
    deleteFileIfExists(transfer->tempPath);
    transfer->tempPath.reset();
    // Only files that no record refers to are deleted: a committed media upload has set complete,
    // and its media and poster belong to the record from then on.
    if (transfer->mediaWritten && !transfer->complete) {
        deleteFileIfExists(transfer->mediaPath);
        transfer->mediaWritten = false;
    }
    if (transfer->posterReceived && !transfer->complete) {
        deleteFileIfExists(transfer->posterPath);
        transfer->posterReceived = false;
    }
    const QString key = artifactKey(sessionId, artifactId);
    // Another transfer may stand under the same key by now, so the entry goes only if it is still
    // this one.
    if (incomingTransfers_.value(key) == transfer)
        incomingTransfers_.remove(key);
    transfers_.reservedMediaNames().remove(transfer->mediaFileName);
}

QCoro::Task<void> ArtifactReceiver::endSessionTransfers(QString sessionId) {
    // Everything of the session leaves the maps and loses its tokens before the first wait, so that no
    // request of the session is accepted any more.
    QList<std::pair<QString, std::shared_ptr<IncomingArtifactTransfer>>> ended;
    for (const QString& key : keysOfSession(incomingTransfers_, sessionId)) {
        // The list keeps the transfers alive after they have left the map, as the waits below
        // still need them.
        const std::shared_ptr<IncomingArtifactTransfer> transfer = incomingTransfers_.take(key);
        transfers_.reservedMediaNames().remove(transfer->mediaFileName);
        transfer->canceled = true;
        transfer->mediaTokenHash.reset();
        transfer->posterTokenHash.reset();
        ended.append({artifactIdOfKey(key), transfer});
    }
    // A session runs one upload at a time, so at most one of these stops has to wait, up to 30
    // seconds in all.
    for (const auto& [artifactId, transfer] : ended) {
        QCoro::Task<void> stopping = stopIncomingUpload(transfer);
        co_await stopping;
        deleteFileIfExists(transfer->tempPath);
        transfer->tempPath.reset();
        if (!transfer->complete) {
            TraceFields fields{{QStringLiteral("scope"), QStringLiteral("artifact")},
                               {QStringLiteral("session"), sessionId},
                               {QStringLiteral("artifact"), artifactId},
                               {QStringLiteral("direction"), QStringLiteral("receive")}};
            transfers_.createTransferTrace(fields)->finish(QStringLiteral("failed"),
                                                           {{QStringLiteral("reason"), kTransferExpired}});
            // Media that was already moved into place is deleted by the cancelled upload itself; a
            // poster received earlier has no running upload left to remove it.
            if (transfer->posterReceived)
                deleteFileIfExists(transfer->posterPath);
        }
    }
    // Comes after the uploads have been stopped, so that a record whose commit still succeeded is
    // no longer open and is not failed.
    QCoro::Task<void> failing = failRecordsLeftBehind(sessionId);
    co_await failing;
}

// A record that the expired lease was to bring over and that has not arrived would otherwise wait for a
// transfer that can no longer come: it fails as the next start-up would find it.
QCoro::Task<void> ArtifactReceiver::failRecordsLeftBehind(QString sessionId) {
    const std::optional<ArtifactTransferLease> lease = transfers_.leaseOf(sessionId);
    if (!lease || lease->role != ArtifactTransferLeaseRole::receivingController)
        co_return;
    QStringList ids = lease->transfers.keys();
    ids.sort();
    for (const QString& id : ids) {
        // The record is looked up anew for each id, since the wait in the previous round may have
        // changed or removed it. The pointer is not used after the wait.
        const RecordEntry* record = records_.findRecord(id);
        if (!record || !isOpenRecordStatus(record->status))
            continue;
        // Caught for each record, so that one that cannot be failed does not keep the rest open.
        try {
            QCoro::Task<void> failing = records_.failRecord(id, kTransferExpired);
            co_await failing;
        } catch (const std::exception& error) {
            qCWarning(logArtifactReceive).noquote()
                << QStringLiteral("Could not mark Record %1 failed after its transfer expired: %2")
                       .arg(id, QString::fromUtf8(error.what()));
        }
    }
}

// Unlike endSessionTransfers this does not wait for the uploads. They may still be unwinding when
// the counters are cleared, which is why ArtifactUpload::releaseUpload never lets the count fall
// below zero.
void ArtifactReceiver::disposeTransfers() {
    for (const std::shared_ptr<IncomingArtifactTransfer>& transfer : std::as_const(incomingTransfers_)) {
        transfer->canceled = true;
        if (transfer->bodyIterator)
            transfer->bodyIterator->cancel();
    }
    incomingTransfers_.clear();
    uploadingSessions_.clear();
    uploadsInProgress_ = 0;
}

// The parameter is the whole key of session and artifact, not an artifact id, and it hides the
// function of the same name inside this method.
std::optional<TransferJobFacts> ArtifactReceiver::transferJobFacts(const QString& artifactKey) const {
    const std::shared_ptr<IncomingArtifactTransfer> transfer = incomingTransfers_.value(artifactKey);
    if (!transfer)
        return std::nullopt;
    return TransferJobFacts{.device = std::nullopt,
                            .mediaFileName = transfer->mediaFileName,
                            .kind = transfer->manifest.kind,
                            .fileBytes = transfer->manifest.media.sizeBytes};
}
