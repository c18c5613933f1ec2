/*
 * Checks that the records volume has room and that a media file is what it was declared to be. The
 * public methods hand copies of their state to free coroutines, which ask the host channel for
 * free bytes or a probe. Refusals for space and for a mismatch with the capture are thrown as
 * ApiError 422, while a vanished channel gives a PlatformException.
 */
#include "captures/storage/StorageMargins.h"

#include "captures/media/FileSha256.h"
#include "captures/media/MediaProbe.h"
#include "captures/media/MediaReaders.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "core/wire/WireIds.h"

#include <QDir>

namespace {

ApiError insufficientStorage() {
    return ApiError(422, QStringLiteral("insufficient-storage"));
}

// The channel for one call; a channel gone with the host program fails like a dropped call.
MethodChannel& channelOf(const QPointer<MethodChannel>& runner) {
    // QPointer turns null when the channel object is destroyed, so this test must run right before
    // each use, not once before a wait.
    if (!runner)
        throw PlatformException(QStringLiteral("channel-closed"), QStringLiteral("The host channel is gone"));
    return *runner;
}

// The coroutines take what they need by value (the members' coroutines copy them before their first
// wait): a margin object dropped while one waits leaves nothing dangling behind.
QCoro::Task<void> ensureFreeBytes(QPointer<MethodChannel> runner, QString folder, qint64 neededBytes) {
    const std::optional<qint64> free = co_await readDiskFreeBytes(channelOf(runner), folder);
    // An absent figure passes; exactly the needed number of bytes passes too.
    if (free && *free < neededBytes)
        throw insufficientStorage();
}

QCoro::Task<MediaFacts> verifyMedia(QPointer<MethodChannel> runner, QString path, RecordKind kind,
                                    bool isPoster) {
    // The file's own structure is read before the host is asked, so a file the reader rejects
    // costs no channel call. The two results must agree, and the host's facts are the ones
    // returned.
    const MediaFacts structural = co_await readMediaStructure(path, kind, isPoster);
    const MediaFacts probed = co_await probeMediaWithRunner(channelOf(runner), path, kind, isPoster);
    checkMediaAgreement(structural, probed);
    co_return probed;
}

} // namespace

StorageMargins::StorageMargins(QString recordsDirectory, MethodChannel& runner)
    : recordsDirectory_(std::move(recordsDirectory))
    , runner_(&runner) {}

QCoro::Task<void> StorageMargins::ensureTransferStorage(qint64 requiredBytes) {
    // The folder must exist before its free space is measured.
    if (!QDir().mkpath(recordsDirectory_))
        throw RecordFileSystemError(QStringLiteral("Could not create the folder"), recordsDirectory_);
    qint64 needed = 0;
    // A negative size counts as 0, so at least 536,870,912 bytes are needed; 1,000,000,000 bytes
    // require 1,536,870,912. A sum beyond qint64 is refused as too large for any disk instead of
    // wrapping to a negative need.
    if (__builtin_add_overflow(std::max<qint64>(requiredBytes, 0), transferMarginBytes, &needed))
        throw insufficientStorage();
    co_await ensureFreeBytes(runner_, recordsDirectory_, needed);
}

QCoro::Task<void> StorageMargins::ensureCommitHeadroom() {
    co_await ensureFreeBytes(runner_, recordsDirectory_, commitHeadroomBytes);
}

QCoro::Task<MediaFacts> StorageMargins::verifyMediaFile(QString path, RecordKind kind, bool isPoster) {
    co_return co_await verifyMedia(runner_, std::move(path), kind, isPoster);
}

QCoro::Task<void> StorageMargins::copyAndVerifyCaptureFile(RecordKind kind, CaptureResult capture,
                                                           bool isPoster, QString sourcePath,
                                                           QString tempPath) {
    // Copied before the first wait, because this object may be gone when the coroutine resumes; no
    // member is touched after that.
    QPointer<MethodChannel> runner = runner_;
    const HashedCopy copy = co_await copyFileWithSha256InWorker(sourcePath, tempPath, capture.sizeBytes);
    if (copy.bytesRead > capture.sizeBytes)
        throw ApiError(422, QStringLiteral("artifact-size-mismatch"));
    // With 1000 bytes declared, 1001 were already refused as a size mismatch; 999 bytes, or 1000
    // with another digest, end here.
    if (copy.bytesRead != capture.sizeBytes || !constantTimeEquals(copy.sha256, capture.sha256))
        throw ApiError(422, QStringLiteral("artifact-hash-mismatch"));
    const MediaFacts facts = co_await verifyMedia(runner, tempPath, kind, isPoster);
    try {
        // The try covers just the comparison with the capture. A FormatError from verifyMedia
        // above, where reader and host disagree, keeps its own type.
        checkMediaAgreement(MediaFacts{capture.width, capture.height, capture.durationMs}, facts);
    } catch (const FormatError&) {
        throw ApiError(422, QStringLiteral("invalid-media"));
    }
}
