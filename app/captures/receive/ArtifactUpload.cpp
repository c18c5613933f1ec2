/*
 * Takes one part of an artifact from the request body into a temporary file, checks it, moves it
 * into place and, for media, commits the record. run() takes a place in the receiver's limits,
 * lets runStages do the work in a fixed order, turns whatever was thrown into one ApiError, cleans
 * up and gives the place back. The transfer is shared with the receiver, which can set its
 * canceled flag during a wait, so the stages look at that flag at several points. stage_ remembers
 * how far the upload came, for the log, the trace and the choice of an error code.
 */
#include "captures/receive/ArtifactUpload.h"

#include "captures/Loggers.h"
#include "captures/media/MediaProbe.h"
#include "captures/media/MediaReaders.h"
#include "captures/receive/ArtifactReceiver.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordTransitions.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/writer/ArtifactWriter.h"
#include "channel/MethodChannel.h"
#include "core/DeleteFileIfExists.h"
#include "core/log/CaptureProfiling.h"
#include "core/wire/FormatError.h"
#include "core/wire/WireIds.h"
#include "net/http/RequestBody.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// These codes also steer the clean-up: isRetryableFailure compares them, and run() asks for the
// free space only after a failed write.
const QString kTransferExpired = QStringLiteral("transfer-expired");
const QString kSizeMismatch = QStringLiteral("artifact-size-mismatch");
const QString kInvalidMedia = QStringLiteral("invalid-media");
const QString kInsufficientStorage = QStringLiteral("insufficient-storage");
const QString kWriteFailed = QStringLiteral("capture-write-failed");

// Progress goes to the screens at most this often; 1.0 only once the record is committed.
constexpr qint64 progressIntervalMs = 100;
constexpr double maxProgressWhileWriting = 0.99;

// Moves the verified file into its place; the same volume, so the move is atomic and replaces nothing
// but a file left at the name.
void renameIntoPlace(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw RecordFileSystemError(QStringLiteral("Could not move the upload into place (%1)")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno))),
                                    to);
}

} // namespace

// Only stores its arguments. The limits and the transfer are touched first in reserve(), so an
// upload that is never run holds no place.
ArtifactUpload::ArtifactUpload(ArtifactReceiver& receiver, std::shared_ptr<IncomingArtifactTransfer> transfer,
                               ArtifactContentKind kind, ArtifactContent declared, QString sessionId,
                               QString artifactId, std::shared_ptr<RequestBody> body)
    : receiver_(receiver)
    , transfer_(std::move(transfer))
    , kind_(kind)
    , declared_(std::move(declared))
    , sessionId_(std::move(sessionId))
    , artifactId_(std::move(artifactId))
    , body_(std::move(body)) {}

ArtifactUpload::~ArtifactUpload() = default;

// Rethrows the exception to sort it by its type. An ApiError thrown by a stage keeps its status
// and code; other types are mapped to what the host may know.
ApiError ArtifactUpload::failureOf(std::exception_ptr error, const QString& stage) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError;
    } catch (const FormatError&) {
        return ApiError(422, kInvalidMedia);
    } catch (const RecordFileSystemError&) {
        // Whether the disk was full is asked of the disk afterwards (storageFailureOf).
        return ApiError(422, kWriteFailed);
    } catch (const RecordPathError&) {
        return ApiError(422, kWriteFailed);
    } catch (const RecordOperationError&) {
        // The records store refused the commit: the record is no longer one that may complete.
        return ApiError(409, QStringLiteral("invalid-session-state"));
    } catch (const MediaProbeTimeout&) {
        // The host program did not answer in time: nothing is known against the file, so it may come again.
        return ApiError(409, QStringLiteral("artifact-not-ready"));
    } catch (const PlatformException&) {
        return ApiError(422, kInvalidMedia);
    } catch (...) {
        // An unknown error is judged by its stage: during "media-structure" it becomes 422
        // invalid-media, during "body-write" it becomes 400 artifact-size-mismatch. Renaming a
        // stage can therefore change the answer.
        return stage.startsWith(QLatin1String("media-")) ? ApiError(422, kInvalidMedia)
                                                         : ApiError(400, kSizeMismatch);
    }
}

// Decides whether the artifact may be prepared again after a failed media upload, and whether its
// poster is kept for that. A lack of storage, invalid media and a wrong hash are final.
bool ArtifactUpload::isRetryableFailure(const QString& code) {
    // A body that came short or long, a write the disk refused and a probe that did not answer say
    // nothing against the artifact itself.
    return code == kSizeMismatch || code == kWriteFailed || code == QLatin1String("artifact-not-ready");
}

// Runs without a wait, directly after the receiver's last check of the limits, so no other upload
// can slip in between. releaseUpload gives back what is taken here.
void ArtifactUpload::reserve() {
    IncomingArtifactTransfer& transfer = *transfer_;
    finalPath_ = isMedia() ? transfer.mediaPath : transfer.posterPath.value_or(QString());
    transfer.partInProgress = kind_;
    // A new id for each upload gives every attempt its own temporary file, so an earlier upload
    // that is still stuck does not write into this one's.
    transfer.tempPath = receiver_.records().folder().uploadTempPathFor(finalPath_, newOpaqueId());
    receiver_.uploadingSessions_.insert(sessionId_);
    ++receiver_.uploadsInProgress_;
    // Both copies stand for the same signal: the receiver waits on the transfer's, and the upload
    // completes its own even if the other is gone.
    completion_ = Completion();
    transfer.completion = completion_;
    timer_.emplace(captureProfilingEnabled());
    // Counts uploads of the transfer, not of the part: media sent after one poster upload is
    // attempt 2.
    transfer.attempts += 1;
    trace_ = receiver_.transfers().createTransferTrace(
        {{QStringLiteral("scope"), QStringLiteral("content")},
         {QStringLiteral("session"), sessionId_},
         {QStringLiteral("artifact"), artifactId_},
         {QStringLiteral("role"), QStringLiteral("controller")},
         {QStringLiteral("direction"), QStringLiteral("receive")},
         {QStringLiteral("content"), QString::fromLatin1(nameOf(kind_))},
         {QStringLiteral("attempt"), transfer.attempts},
         {QStringLiteral("expectedBytes"), declared_.sizeBytes}});
    trace_->event(QStringLiteral("started"));
}

// Gives the place in the limits back on success and on failure alike, and only then throws or
// reads the status for the answer.
QCoro::Task<ArtifactTransferStatusDocument> ArtifactUpload::run() {
    reserve();
    std::exception_ptr error;
    try {
        QCoro::Task<void> stages = runStages();
        co_await stages;
    } catch (...) {
        // The error is only stored here, because C++ allows no co_await inside a catch handler and
        // the clean-up has to wait.
        error = std::current_exception();
    }
    std::optional<ApiError> failure;
    if (error) {
        // The body and the writer are stopped before the first wait of the clean-up, so that no
        // more data comes in while the failure is dealt with.
        stopBody();
        disposeWriter();
        ApiError apiError = failureOf(error, stage_);
        if (apiError.code() == kWriteFailed) {
            QCoro::Task<ApiError> asking = storageFailureOf(apiError);
            apiError = co_await asking;
        }
        logFailure(error, apiError);
        failureCode_ = apiError.code();
        // Goes to the timer directly and not through enterStage, so that stage_ still names the
        // stage that failed when the final trace is written.
        timer_->enterStage(QStringLiteral("failure-cleanup"));
        QCoro::Task<void> failing = failIncomingContent(apiError);
        co_await failing;
        failure = apiError;
    }
    releaseUpload();
    if (failure)
        throw *failure;
    co_return receiver_.transferStatusDocument(sessionId_, artifactId_);
}

void ArtifactUpload::logFailure(std::exception_ptr error, const ApiError& apiError) const {
    QString line = QStringLiteral("Failed %1 upload for %2 at %3: protocolCode=%4, receivedBytes=%5, "
                                  "expectedBytes=%6")
                       .arg(QString::fromLatin1(nameOf(kind_)), artifactId_, stage_, apiError.code())
                       .arg(receivedBytes_)
                       .arg(declared_.sizeBytes);
    // An ApiError adds nothing, since its code is already in the line; for other exceptions their
    // own text is the only trace of the cause.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError&) {
    } catch (const std::exception& cause) {
        line += QStringLiteral(": ") + QString::fromUtf8(cause.what());
    } catch (...) {
    }
    qCWarning(logArtifactTransfer).noquote() << line;
}

// A write that the file system refused is a lack of storage only when the volume cannot take the rest
// of the file; otherwise the disk failed for another reason, and saying "full" would send the user
// looking for space that is there.
QCoro::Task<ApiError> ArtifactUpload::storageFailureOf(ApiError writeFailure) {
    // With 1000 bytes declared and 400 received, 600 are still needed: 600 free bytes count as
    // full, 601 do not. Once the whole body has been received the rest is 0, and only a volume
    // without any free space counts as full.
    const qint64 stillNeeded = std::max<qint64>(0, declared_.sizeBytes - receivedBytes_);
    try {
        QCoro::Task<std::optional<qint64>> asking =
            readDiskFreeBytes(receiver_.runner(), receiver_.records().folder().path());
        const std::optional<qint64> free = co_await asking;
        // An unknown amount of free space, or a query that fails, leaves the original write
        // failure standing, which may be retried.
        if (free && *free <= stillNeeded)
            co_return ApiError(422, kInsufficientStorage);
    } catch (const std::exception& error) {
        qCWarning(logArtifactTransfer).noquote()
            << QStringLiteral("Could not read the free space after a failed write: ") +
                   QString::fromUtf8(error.what());
    }
    co_return writeFailure;
}

void ArtifactUpload::throwIfCanceled() const {
    if (transfer_->canceled)
        throw ApiError(409, kTransferExpired);
}

void ArtifactUpload::enterStage(const QString& name) {
    timer_->enterStage(name);
    stage_ = name;
}

QCoro::Task<void> ArtifactUpload::runStages() {
    enterStage(QStringLiteral("record-transition"));
    const RecordEntry record = receiver_.records().requireRecord(artifactId_);
    // The record may already be transferring, because the poster of the same prepare went first.
    // Then there is nothing to move.
    if (record.status == RecordStatus::awaitingTransfer) {
        QCoro::Task<RecordEntry> moving =
            receiver_.records().transitionRecord(artifactId_, RecordStatus::transferring, {}, true);
        co_await moving;
    }
    receiver_.transfers().setArtifactTransferStatus(sessionId_, artifactId_, false,
                                                    ArtifactTransferStatus::transferring, std::nullopt,
                                                    std::nullopt, true);
    // From here on a cancellation can end a pending read. One that came earlier has only set the
    // flag, which writeBody checks before its first read.
    transfer_->bodyIterator = body_;

    enterStage(QStringLiteral("writer-start"));
    QCoro::Task<std::unique_ptr<ArtifactWriter>> starting =
        startArtifactWriter(*transfer_->tempPath, profiling());
    // Kept in a member, so that run() can dispose of the writer when a later stage throws.
    writer_ = co_await starting;
    if (isMedia() && transfer_->manifest.kind == RecordKind::video) {
        // Not awaited: the decoders load beside the body, for the probe at its end. Asked after the
        // writer's threads are made, which would otherwise wait for the libraries to load.
        QCoro::Task<void> preparing = prepareMediaProbe(receiver_.runner());
    }

    enterStage(QStringLiteral("body-write"));
    QCoro::Task<void> writing = writeBody();
    co_await writing;

    enterStage(QStringLiteral("size-validation"));
    // Only a short body is caught here, for example 990 bytes of 1000; a long one has already
    // failed in writeBody.
    if (receivedBytes_ != declared_.sizeBytes)
        throw ApiError(400, kSizeMismatch);

    enterStage(QStringLiteral("flush-and-close"));
    QCoro::Task<QString> closing = writer_->close();
    // Closing yields the digest of the written data, so the file need not be read again for the
    // hash comparison.
    digest_ = co_await closing;
    transfer_->bodyIterator.reset();
    stopBody();
    disposeWriter();
    throwIfCanceled();

    enterStage(QStringLiteral("hash-validation"));
    // Compared before the file is parsed or probed, so that a transmission error is reported as a
    // wrong hash and not as invalid media.
    if (!constantTimeEquals(digest_, declared_.sha256))
        throw ApiError(422, QStringLiteral("artifact-hash-mismatch"));

    QCoro::Task<void> verifying = verifyMedia();
    co_await verifying;

    enterStage(QStringLiteral("commit-reserve"));
    // Asked while the file still has its temporary name, so that a failure here leaves nothing at
    // the final path.
    QCoro::Task<void> headroom = receiver_.margins().ensureCommitHeadroom();
    co_await headroom;

    enterStage(QStringLiteral("atomic-rename"));
    QCoro::Task<void> placing = placeFile();
    co_await placing;
}

// Reads the next chunk only after the writer has taken the current one, so a slow disk holds the
// host back instead of filling the memory.
QCoro::Task<void> ArtifactUpload::writeBody() {
    throwIfCanceled();
    TransferStageTimer& timer = *timer_;
    while (true) {
        std::optional<QByteArray> chunk;
        const qint64 waitFromUs = timer.elapsedUs();
        try {
            QCoro::Task<std::optional<QByteArray>> reading = body_->read();
            chunk = co_await reading;
        } catch (const RequestBody::Failure&) {
            // A cancellation stops the reading; the read then ends as if the body had.
            if (!transfer_->canceled)
                throw;
        }
        if (!chunk)
            break;
        throwIfCanceled();
        receivedBytes_ += chunk->size();
        // Tested before the chunk is written: with 1000 bytes declared and 900 received, a chunk
        // of 200 makes 1100 and is refused whole, so the file never grows beyond the declared
        // size.
        if (receivedBytes_ > declared_.sizeBytes)
            throw ApiError(400, kSizeMismatch);
        const qint64 addFromUs = timer.elapsedUs();
        // Taken before the move, after which the chunk's content can no longer be relied on.
        const qint64 chunkBytes = chunk->size();
        QCoro::Task<void> adding = writer_->add(std::move(*chunk));
        co_await adding;
        // The time splits into waiting for the host and waiting for the writer: marks at 100, 350
        // and 400 microseconds give 250 for the body and 50 for the writer.
        if (timer.enabled()) {
            timer.bodyWait.add(addFromUs - waitFromUs);
            timer.writerRoundTrip.add(timer.elapsedUs() - addFromUs);
            timer.bodyChunks.add(chunkBytes);
        }
        reportProgress();
        if (timer.shouldEmitProfile()) {
            TraceFields fields{{QStringLiteral("receivedBytes"), receivedBytes_}};
            fields += profileFields();
            trace_->event(QStringLiteral("profile"), fields);
        }
    }
    throwIfCanceled();
}

void ArtifactUpload::reportProgress() {
    // The timer is invalid until its first start, so the first chunk is reported at once. Posters
    // report no progress, as the artifact's bar stands for its media.
    if (!isMedia() || (sinceProgress_.isValid() && sinceProgress_.elapsed() < progressIntervalMs))
        return;
    sinceProgress_.start();
    // The guard avoids a division by zero. Of 1000 bytes, 500 show as 0.5, while 995 would give
    // 0.995 and are held at 0.99.
    const double fraction =
        declared_.sizeBytes > 0 ? double(receivedBytes_) / double(declared_.sizeBytes) : 0.0;
    receiver_.transfers().progress().setArtifactProgress(sessionId_, artifactId_,
                                                         std::clamp(fraction, 0.0, maxProgressWhileWriting));
}

// Works on the temporary file, so nothing unverified reaches the final name. The file's own
// structure and the host's declaration are each compared with the probe's result, and a
// disagreement in either ends the upload.
QCoro::Task<void> ArtifactUpload::verifyMedia() {
    const QString& path = *transfer_->tempPath;
    const RecordKind kind = transfer_->manifest.kind;
    const bool poster = !isMedia();

    enterStage(QStringLiteral("media-structure"));
    QCoro::Task<MediaFacts> reading = readMediaStructure(path, kind, poster);
    const MediaFacts structure = co_await reading;

    enterStage(QStringLiteral("media-native-probe"));
    QCoro::Task<MediaFacts> probing =
        probeMediaWithRunner(receiver_.runner(), path, kind, poster, receiver_.probeLimitMs());
    const MediaFacts probed = co_await probing;
    checkMediaAgreement(structure, probed);

    enterStage(QStringLiteral("media-metadata-validation"));
    // What the host declared must be what the decoders found, by the same rule.
    checkMediaAgreement(MediaFacts{declared_.width, declared_.height, declared_.durationMs}, probed);
}

QCoro::Task<void> ArtifactUpload::placeFile() {
    renameIntoPlace(*transfer_->tempPath, finalPath_);
    // The file no longer exists under this name, so the clean-up must not look for it there.
    transfer_->tempPath.reset();
    if (!isMedia()) {
        // The poster is deleted here because the clean-up after a cancellation covers only the
        // temporary file and the media.
        if (transfer_->canceled) {
            deleteFileIfExists(finalPath_);
            throw ApiError(409, kTransferExpired);
        }
        // From now on a repeated prepare answers the poster as committed, and commitMedia attaches
        // it to the record. Its token is used up.
        transfer_->posterReceived = true;
        transfer_->posterTokenHash.reset();
        trace_->finish(QStringLiteral("completed"),
                       TraceFields{{QStringLiteral("receivedBytes"), receivedBytes_},
                                   {QStringLiteral("verified"), true}} +
                           profileFields());
        co_return;
    }
    // Set before the check for a cancellation, since the clean-up deletes the media only when this
    // flag says that the file is in place.
    transfer_->mediaWritten = true;
    throwIfCanceled();
    enterStage(QStringLiteral("records-commit"));
    QCoro::Task<void> committing = commitMedia();
    co_await committing;
}

// Makes the record complete first and tells the transfer and the screens afterwards. If the commit
// throws, mediaWritten is still set and the clean-up removes the file.
QCoro::Task<void> ArtifactUpload::commitMedia() {
    IncomingArtifactTransfer& transfer = *transfer_;
    // Only a poster that has already arrived is attached; without one the record is committed with
    // no poster.
    const std::optional<QString> posterName =
        transfer.posterReceived ? transfer.posterFileName : std::optional<QString>();
    QCoro::Task<RecordEntry> committing = receiver_.records().commitVerifiedRecord(
        artifactId_, Instant::nowUtc(), transfer.mediaFileName, posterName, declared_.sizeBytes,
        declared_.sha256, declared_.width, declared_.height, declared_.durationMs);
    co_await committing;
    // The two flags change together without a wait in between: from here the file belongs to the
    // record, and no clean-up of the transfer may delete it.
    transfer.complete = true;
    transfer.mediaWritten = false;
    transfer.mediaTokenHash.reset();
    ArtifactTransferNotifier& transfers = receiver_.transfers();
    transfers.reservedMediaNames().remove(transfer.mediaFileName);
    transfers.progress().setArtifactProgress(sessionId_, artifactId_, 1.0);
    transfers.setArtifactTransferStatus(sessionId_, artifactId_, false, ArtifactTransferStatus::complete, 1.0,
                                        std::nullopt, true);
    transfers.removeActiveArtifact(sessionId_, artifactId_);
    transfers.progress().setArtifactFileStatus(artifactId_, sessionId_, FileStatus::finished);
    trace_->finish(QStringLiteral("completed"), TraceFields{{QStringLiteral("receivedBytes"), receivedBytes_},
                                                            {QStringLiteral("verified"), true}} +
                                                    profileFields());
}

void ArtifactUpload::stopBody() {
    // A body read to its end is left alone, so that the connection can serve the host's next request.
    if (body_ && !body_->isComplete())
        body_->cancel();
}

void ArtifactUpload::disposeWriter() {
    // Guarded because both the normal end and the failure path come through here. The writer
    // object itself is kept, as profileFields still reads its statistics.
    if (writer_ && !writerDisposed_) {
        writerDisposed_ = true;
        writer_->dispose();
    }
}

// How much is undone depends on the case. After a cancellation only files go, and the record is
// left to whoever cancelled; a failed poster costs only its token; failed media also marks the
// record and the artifact's status as failed.
QCoro::Task<void> ArtifactUpload::failIncomingContent(ApiError error) {
    IncomingArtifactTransfer& transfer = *transfer_;
    ArtifactTransferNotifier& transfers = receiver_.transfers();
    RecordsNotifier& records = receiver_.records();
    // Each step is done even when one before it failed: the artifact's state must not be left half told.
    const auto attempt = [this](const char* step, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& cleanupError) {
            qCWarning(logArtifactTransfer).noquote()
                << QStringLiteral("Could not %1 after the failed %2 upload for %3: %4")
                       .arg(QLatin1String(step), QString::fromLatin1(nameOf(kind_)), artifactId_,
                            QString::fromUtf8(cleanupError.what()));
        }
    };
    // The flag limits the deletion to a file that this transfer placed and has not committed.
    const auto deleteMedia = [&transfer] {
        if (transfer.mediaWritten) {
            deleteFileIfExists(transfer.mediaPath);
            transfer.mediaWritten = false;
        }
    };
    attempt("delete the temporary file", [&transfer] {
        deleteFileIfExists(transfer.tempPath);
        transfer.tempPath.reset();
    });
    if (transfer.canceled) {
        attempt("delete the media", deleteMedia);
        co_return;
    }
    if (!isMedia()) {
        // The media can still come with the token of the same prepare.
        transfer.posterTokenHash.reset();
        co_return;
    }
    const bool retryable = isRetryableFailure(error.code());
    // With the token gone, the host has to prepare again before it can send the media another
    // time.
    transfer.mediaTokenHash.reset();
    attempt("delete the media", deleteMedia);
    const RecordEntry* record = records.findRecord(artifactId_);
    // The record may be gone, or in a status that no longer allows a failure; then only the
    // transfer's status is set.
    if (record && canTransitionRecord(*record, RecordStatus::failed)) {
        try {
            const RecordTransitionValues values{.errorCode = error.code()};
            QCoro::Task<RecordEntry> failing =
                records.transitionRecord(artifactId_, RecordStatus::failed, values);
            co_await failing;
        } catch (const std::exception& recordError) {
            qCWarning(logArtifactTransfer).noquote()
                << QStringLiteral("Could not mark Record %1 failed: %2")
                       .arg(artifactId_, QString::fromUtf8(recordError.what()));
        }
        // After a retryable failure the poster and the active artifact stay, so the next prepare
        // can answer the poster as committed and ask for the media alone.
        if (!retryable) {
            attempt("delete the poster", [&transfer] {
                if (transfer.posterReceived && transfer.posterPath) {
                    deleteFileIfExists(transfer.posterPath);
                    transfer.posterReceived = false;
                }
            });
            transfers.removeActiveArtifact(sessionId_, artifactId_);
        }
    }
    // Set even if the record could not be marked, so that the host and the screens still learn of
    // the failure. A later prepare of the failed record depends on the retry flag given here.
    transfers.setArtifactTransferStatus(sessionId_, artifactId_, retryable, ArtifactTransferStatus::failed,
                                        std::nullopt, error.code());
    transfers.progress().setArtifactFileStatus(artifactId_, sessionId_, FileStatus::failed);
}

// Runs at the end of every upload, whatever happened before: the upload's place in the limits is given
// back and whoever waits for its end is told.
void ArtifactUpload::releaseUpload() {
    IncomingArtifactTransfer& transfer = *transfer_;
    const bool canceled = transfer.canceled;
    // A cancellation outranks the error code, because the error is then usually just its
    // consequence.
    const QString reason = canceled ? QStringLiteral("transfer-canceled-or-expired")
                                    : failureCode_.value_or(QStringLiteral("write-failed"));
    TraceFields fields{{QStringLiteral("reason"), reason},
                       {QStringLiteral("stage"), stage_},
                       {QStringLiteral("receivedBytes"), receivedBytes_}};
    trace_->finish(canceled ? QStringLiteral("canceled") : QStringLiteral("failed"),
                   fields + profileFields());
    transfer.partInProgress.reset();
    transfer.bodyIterator.reset();
    receiver_.uploadingSessions_.remove(sessionId_);
    // disposeTransfers may have set the count to zero while this upload was still running, so it
    // must not become negative.
    receiver_.uploadsInProgress_ = std::max(0, receiver_.uploadsInProgress_ - 1);
    // A cancelled upload may end long after the receiver stopped waiting for it, so it clears up
    // behind itself. The temporary file is tried again in case the first deletion failed.
    if (canceled) {
        try {
            deleteFileIfExists(transfer.tempPath);
            transfer.tempPath.reset();
        } catch (const std::exception& error) {
            qCWarning(logArtifactTransfer).noquote()
                << QStringLiteral("Could not delete the temporary file of %1: %2")
                       .arg(artifactId_, QString::fromUtf8(error.what()));
        }
        const QString key = artifactKey(sessionId_, artifactId_);
        // A new prepare may have put another transfer under this key in the meantime; that one
        // stays.
        if (receiver_.incomingTransfers_.value(key) == transfer_)
            receiver_.incomingTransfers_.remove(key);
        receiver_.transfers().reservedMediaNames().remove(transfer.mediaFileName);
    }
    // Signalled after the clean-up, because stopIncomingUpload promises its callers that the
    // upload has finished with its files.
    completion_->complete();
    // The next part cannot have started yet: the signal on the transfer is still this upload's.
    transfer.completion.reset();
}

TraceFields ArtifactUpload::profileFields() const {
    if (!profiling())
        return {};
    TraceFields fields;
    appendTraceFields(fields, timer_->snapshot());
    // There is no writer if the upload failed before or while starting it; the timer's figures are
    // then all there is.
    if (writer_)
        appendTraceFields(fields, writer_->statistics());
    return fields;
}
