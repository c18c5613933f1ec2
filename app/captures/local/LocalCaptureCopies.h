#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/LocalCaptureRecords.h"
#include "artifacts/RecordEnums.h"
#include "captures/local/LocalCopyResult.h"
#include "core/wire/Instant.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class ArtifactTransferNotifier;
class RecordsNotifier;
class StorageMargins;

// This computer's own copies of its captures in the records folder: a host's copy of what it sends
// (preference keep_local_copies) and a local session's photos and videos. Each file is copied from
// capture-temp and verified as an upload would be (size, SHA-256, media facts) before it is moved in,
// and the capture's record entry is completed. Used on the UI thread.
class LocalCaptureCopies : public LocalCaptureRecords {
public:
    struct Dependencies {
        RecordsNotifier& records;
        StorageMargins& margins;
        ArtifactTransferNotifier& transfers; // holds the media names being chosen
        QString captureTempDirectory;
        std::function<QString()> deviceAlias;    // the preference alias, "My Device" when unset
        std::function<QString()> ownFingerprint; // this installation's certificate fingerprint
    };

    explicit LocalCaptureCopies(Dependencies dependencies);

    // Creates the capture's record entry, then copies its files into it.
    QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString artifactId, Instant capturedAt,
                                                           RecordKind kind, CaptureResult capture,
                                                           CaptureQuality quality, QString webcamName);
    // Copies the files into the existing record entry and completes it; a video whose poster cannot be
    // copied is kept without one. A failed media copy leaves no file and the record failed with
    // "capture-write-failed".
    QCoro::Task<LocalCopyResult> copyCaptureFiles(QString artifactId, Instant capturedAt, RecordKind kind,
                                                  CaptureResult capture);

    QCoro::Task<void> recordsReady() override;
    QCoro::Task<void> createLocalRecord(QString id, RecordKind kind, CaptureQuality quality,
                                        std::optional<QString> webcamName) override;
    QCoro::Task<void> transitionLocalRecord(QString id, RecordStatus status, Instant capturedAt,
                                            std::optional<CaptureResult> capture) override;
    QCoro::Task<void> failLocalRecord(QString id, QString errorCode) override;
    QCoro::Task<void> saveLocalCaptureCopy(QString id, Instant capturedAt, RecordKind kind,
                                           CaptureResult capture) override;

private:
    // The capture's files are in capture-temp and the records folder has room for them.
    QCoro::Task<void> checkCopyRoom(const CaptureResult& capture);

    Dependencies deps_;
};
