#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "captures/local/LocalCopyResult.h"
#include "core/wire/Instant.h"

#include <QCoro/QCoroTask>
#include <QString>

// What the sender reads of the rest of the installation, on each use.
class ArtifactSenderContext {
public:
    virtual ~ArtifactSenderContext() = default;

    // This installation's certificate fingerprint, sent as "x-webcam-fingerprint".
    virtual QString ownFingerprint() const = 0;
    virtual QString captureTempDirectory() const = 0;
    // The preference keep_local_copies.
    virtual bool keepLocalCopies() const = 0;
    // Copies the capture into this computer's records, with a complete record entry.
    virtual QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString artifactId, Instant capturedAt,
                                                                   RecordKind kind, CaptureResult capture,
                                                                   CaptureQuality quality,
                                                                   QString webcamName) = 0;
};
