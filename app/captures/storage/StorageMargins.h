#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "captures/media/MediaFacts.h"
#include "channel/MethodChannel.h"
#include "core/Container.h"
#include "core/PersistenceService.h"
#include "core/RunnerChannelProvider.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

// What guards the records folder: the free-space margins before a transfer writes and before a
// finished file is moved into place, and the checks of a file on disk against what was declared for
// it. Free space and media probes come from the host program's channel; the folder measured is the
// records folder.
class StorageMargins {
public:
    static constexpr qint64 transferMarginBytes = 536870912; // above the bytes to be written
    static constexpr qint64 commitHeadroomBytes = 268435456; // left free when a file is moved in

    StorageMargins(QString recordsDirectory, MethodChannel& runner);

    // Creates the records folder when missing; ApiError 422 "insufficient-storage" unless its volume
    // has `requiredBytes` plus the transfer margin free. Passes when the host reports no figure.
    QCoro::Task<void> ensureTransferStorage(qint64 requiredBytes);
    // ApiError 422 "insufficient-storage" unless the commit headroom is free. Passes when the host
    // reports no figure.
    QCoro::Task<void> ensureCommitHeadroom();
    // The host program's facts of the file, after they agreed with the file's own structure
    // (FormatError otherwise); the readers' and the probe's errors come through.
    QCoro::Task<MediaFacts> verifyMediaFile(QString path, RecordKind kind, bool isPoster);
    // Copies `sourcePath` to `tempPath` (which the caller owns: it deletes the copy on failure and
    // moves it into place on success) and checks the copy against the capture: ApiError 422
    // "artifact-size-mismatch" for a longer file, "artifact-hash-mismatch" for a shorter one or other
    // bytes, "invalid-media" for media facts other than the capture's. File-system errors of the copy
    // and the probe's errors come through with their own kind.
    QCoro::Task<void> copyAndVerifyCaptureFile(RecordKind kind, CaptureResult capture, bool isPoster,
                                               QString sourcePath, QString tempPath);

private:
    QString recordsDirectory_;
    QPointer<MethodChannel> runner_;
};

// The margins on the records folder of the persistence service, asking the host program's channel.
inline const Provider<StorageMargins> storageMarginsProvider{
    "storageMarginsProvider", [](Container& container) {
        return std::make_shared<StorageMargins>(container.read(persistenceProvider).recordsDirectory(),
                                                container.read(runnerChannelProvider));
    }};
