/*
 * Copies finished captures from the capture temp folder into the records folder and commits them
 * as records. copyCaptureIntoOwnRecords creates the record and moves it along itself; otherwise
 * the caller does so through createLocalRecord and transitionLocalRecord and then calls
 * saveLocalCaptureCopy. Both ways end in copyCaptureFiles, which writes under temporary names,
 * verifies, moves the files into place and commits the record last. A poster that fails is left
 * out, while a failed media copy fails the record and is rethrown.
 */
#include "captures/local/LocalCaptureCopies.h"

#include "captures/Loggers.h"
#include "captures/records/CaptureTempFolder.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/MoveFileOnto.h"
#include "core/ConsoleLog.h"
#include "core/DeleteFileIfExists.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"

namespace {

const QString writeFailedCode = QStringLiteral("capture-write-failed");

// Deletes what a failed copy left; a file that will not go is logged and left to the start-up clean-up.
void deleteLeftover(const std::optional<QString>& path) {
    // Runs while another failure is being handled, so its own error must not replace the one the
    // caller is to see.
    try {
        deleteFileIfExists(path);
    } catch (const std::exception& error) {
        qCWarning(logArtifactTransfer).noquote() << withError(
            QStringLiteral("Deleting a partial local copy failed"), QString::fromUtf8(error.what()));
    }
}

// What a finished capture tells of its record.
RecordTransitionValues finishedValues(const Instant& capturedAt, const CaptureResult& capture) {
    return {.width = capture.width,
            .height = capture.height,
            .fileSize = capture.sizeBytes,
            .sha256 = capture.sha256,
            .capturedAt = capturedAt,
            .durationMs = capture.durationMs};
}

} // namespace

LocalCaptureCopies::LocalCaptureCopies(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

// Checks that the capture's files belong to the temp folder before anything is prepared for them,
// and has the records folder in place before asking for room.
QCoro::Task<void> LocalCaptureCopies::checkCopyRoom(const CaptureResult& capture) {
    const CaptureTempFolder captureTemp(deps_.captureTempDirectory);
    captureTemp.requireCaptureTempFile(capture.path);
    if (capture.poster)
        captureTemp.requireCaptureTempFile(capture.poster->path);
    deps_.records.folder().ensureRecordsFolder();
    co_await deps_.margins.ensureTransferStorage(capture.sizeBytes);
}

QCoro::Task<LocalCopyResult>
LocalCaptureCopies::copyCaptureIntoOwnRecords(QString artifactId, Instant capturedAt, RecordKind kind,
                                              CaptureResult capture, CaptureQuality quality,
                                              QString webcamName) {
    // Asked before the record is created, so a lack of room leaves no record behind.
    // copyCaptureFiles asks again, because saveLocalCaptureCopy enters there directly.
    co_await checkCopyRoom(capture);
    // Each result is kept in a variable: a discarded result of a co_await is destroyed twice by GCC 12.
    const RecordEntry requested = co_await deps_.records.createRequestedRecord(
        deps_.deviceAlias(), deps_.ownFingerprint(), artifactId, kind, quality, webcamName);
    // The capture is already finished, but its record still takes the steps of a live one: a photo
    // goes from requested through capturing to finalizing.
    const RecordTransitionValues started{.capturedAt = capturedAt};
    const RecordStatus under = kind == RecordKind::photo ? RecordStatus::capturing : RecordStatus::recording;
    const RecordEntry capturing = co_await deps_.records.transitionRecord(artifactId, under, started);
    const RecordEntry finalizing = co_await deps_.records.transitionRecord(
        artifactId, RecordStatus::finalizing, finishedValues(capturedAt, capture));
    co_return co_await copyCaptureFiles(artifactId, capturedAt, kind, capture);
}

QCoro::Task<LocalCopyResult> LocalCaptureCopies::copyCaptureFiles(QString artifactId, Instant capturedAt,
                                                                  RecordKind kind, CaptureResult capture) {
    co_await checkCopyRoom(capture);
    const RecordEntry record = deps_.records.requireRecord(artifactId);
    if (!record.captureAlias)
        throw ApiError(409, QStringLiteral("invalid-session-state"));
    const RecordsFolder& folder = deps_.records.folder();
    // Holds media names in use by copies that are still under way. The failure path and the
    // success path below both give the name back, and a new way out after the allocation must do
    // so too.
    QSet<QString>& reserved = deps_.transfers.reservedMediaNames();
    const RecordMediaName media =
        folder.allocateRecordMediaName(*record.captureAlias, kind, artifactId, reserved, capturedAt);
    // The fresh id keeps two attempts at the same artifact from writing to the same temporary
    // file.
    const QString mediaTemp = folder.uploadTempPathFor(media.path, newOpaqueId());

    std::optional<QString> posterFileName;
    std::optional<QString> posterPath;
    if (kind == RecordKind::video && capture.poster) {
        const QString name = RecordsFolder::posterFileNameFor(artifactId);
        const QString path = folder.resolveRecordFile(name);
        const QString temporary = folder.uploadTempPathFor(path, newOpaqueId());
        try {
            co_await deps_.margins.copyAndVerifyCaptureFile(kind, *capture.poster, true, capture.poster->path,
                                                            temporary);
            co_await deps_.margins.ensureCommitHeadroom();
            moveFileOnto(temporary, path);
            // Set only after the move, so the commit below cannot name a poster that is not in
            // place.
            posterFileName = name;
            posterPath = path;
        } catch (...) {
            qCWarning(logArtifactTransfer).noquote() << withError(
                QStringLiteral("The local copy of artifact %1 goes without its poster").arg(artifactId),
                errorText(std::current_exception()));
        }
        // Without a posterPath the move did not happen, so whatever was written lies under the
        // temporary name.
        if (!posterPath)
            deleteLeftover(temporary);
    }

    bool mediaPlaced = false;
    // C++ does not allow co_await inside a catch block. The exception is therefore kept here, and
    // the clean-up, which awaits failRecord, runs after the block.
    std::exception_ptr failure;
    try {
        co_await deps_.margins.copyAndVerifyCaptureFile(kind, capture, false, capture.path, mediaTemp);
        co_await deps_.margins.ensureCommitHeadroom();
        moveFileOnto(mediaTemp, media.path);
        // From here on the file lies at media.path and no longer at mediaTemp; if the commit
        // fails, the clean-up must delete it there.
        mediaPlaced = true;
        // The commit comes last, so a record is not completed before its media file is verified
        // and in place.
        const RecordEntry committed = co_await deps_.records.commitVerifiedRecord(
            artifactId, Instant::nowUtc(), media.name, posterFileName, capture.sizeBytes, capture.sha256,
            capture.width, capture.height, capture.durationMs);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        deleteLeftover(mediaPlaced ? media.path : mediaTemp);
        // A poster already in place goes as well, since no committed record will refer to it.
        deleteLeftover(posterPath);
        // An error while marking the record is only logged, so that the caller gets the copy's own
        // failure, rethrown below.
        try {
            co_await deps_.records.failRecord(artifactId, writeFailedCode);
        } catch (...) {
            qCWarning(logArtifactTransfer).noquote() << withError(
                QStringLiteral("Marking the local copy of artifact %1 failed did not work").arg(artifactId),
                errorText(std::current_exception()));
        }
        reserved.remove(media.name);
        std::rethrow_exception(failure);
    }
    reserved.remove(media.name);
    co_return LocalCopyResult{.mediaPath = media.path, .posterPath = posterPath};
}

QCoro::Task<void> LocalCaptureCopies::recordsReady() {
    co_await deps_.records.ready();
}

QCoro::Task<void> LocalCaptureCopies::createLocalRecord(QString id, RecordKind kind, CaptureQuality quality,
                                                        std::optional<QString> webcamName) {
    // This computer's own capture: its device name as the alias, and no peer's fingerprint.
    const RecordEntry created = co_await deps_.records.createRequestedRecord(
        deps_.deviceAlias(), std::nullopt, std::move(id), kind, quality, std::move(webcamName));
}

// With a capture, the move also carries its dimensions, size, hash and duration; without one, as
// when a recording starts, only the time is passed.
QCoro::Task<void> LocalCaptureCopies::transitionLocalRecord(QString id, RecordStatus status,
                                                            Instant capturedAt,
                                                            std::optional<CaptureResult> capture) {
    const RecordTransitionValues values =
        capture ? finishedValues(capturedAt, *capture) : RecordTransitionValues{.capturedAt = capturedAt};
    const RecordEntry changed = co_await deps_.records.transitionRecord(std::move(id), status, values);
}

QCoro::Task<void> LocalCaptureCopies::failLocalRecord(QString id, QString errorCode) {
    co_await deps_.records.failRecord(std::move(id), std::move(errorCode));
}

// The record must exist already, as copyCaptureFiles looks it up by id. An error from the room
// check or that lookup leaves its status alone, whereas after a failed media copy marking it
// failed has already been tried.
QCoro::Task<void> LocalCaptureCopies::saveLocalCaptureCopy(QString id, Instant capturedAt, RecordKind kind,
                                                           CaptureResult capture) {
    const LocalCopyResult copied =
        co_await copyCaptureFiles(std::move(id), capturedAt, kind, std::move(capture));
}
