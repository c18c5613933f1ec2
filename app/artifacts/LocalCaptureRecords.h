#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "core/wire/Instant.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What a local webcam session uses of the records store: every photo and video of this computer's own
// camera becomes a record at once, walks its statuses, and is completed from the capture file.
class LocalCaptureRecords {
public:
    virtual ~LocalCaptureRecords() = default;

    // Completes once the records store has loaded.
    virtual QCoro::Task<void> recordsReady() = 0;
    // A new record in status requested: this computer's capture, under the device's name.
    virtual QCoro::Task<void> createLocalRecord(QString id, RecordKind kind, CaptureQuality quality,
                                                std::optional<QString> webcamName) = 0;
    // Moves the record to capturing, recording or finalizing, with what is known of the capture.
    virtual QCoro::Task<void> transitionLocalRecord(QString id, RecordStatus status, Instant capturedAt,
                                                    std::optional<CaptureResult> capture) = 0;
    // Moves the record to failed with the code, when it may still fail; otherwise nothing.
    virtual QCoro::Task<void> failLocalRecord(QString id, QString errorCode) = 0;
    // Stores the capture's files (a video's poster too) in the records folder and completes the record;
    // the caller deletes the capture files afterwards.
    virtual QCoro::Task<void> saveLocalCaptureCopy(QString id, Instant capturedAt, RecordKind kind,
                                                   CaptureResult capture) = 0;
};
