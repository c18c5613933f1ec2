#pragma once

#include "artifacts/ArtifactLifecycle.h"
#include "artifacts/RecordEnums.h"
#include "artifacts/WebcamTransferPhase.h"
#include "core/wire/Instant.h"

#include <QJsonValue>
#include <QString>
#include <optional>

class JsonWriter;

// One captured artifact as a session lists it. artifactId, kind, quality and capturedAt never change
// once listed; a changed artifact is a copy with other fields replaced.
struct ArtifactDescriptor {
    static constexpr int maxPhotoSide = 4096;
    static constexpr int maxVideoWidth = 1920;
    static constexpr int maxVideoHeight = 1080;
    static constexpr qint64 maxPixels = 33'000'000;
    static constexpr qint64 maxDurationMs = 1'800'000;
    static constexpr qint64 maxPhotoBytes = 33'554'432;
    static constexpr qint64 maxVideoBytes = 4'294'967'296;

    QString artifactId;
    RecordKind kind = RecordKind::photo;
    CaptureQuality quality = CaptureQuality::standard;
    WebcamArtifactStatus status = WebcamArtifactStatus::reserved;
    std::optional<Instant> capturedAt;
    std::optional<int> width, height; // both or neither
    std::optional<qint64> durationMs; // never for a photo
    std::optional<qint64> sizeBytes;
    bool posterAvailable = false;
    WebcamTransferPhase transferPhase = WebcamTransferPhase::idle;
    bool retryAvailable = false;
    std::optional<QString> stableErrorCode;

    bool operator==(const ArtifactDescriptor&) const = default;
};

// {"artifactId", "kind", "quality", "status", "capturedAt", "width", "height", "durationMs",
// "sizeBytes", "posterAvailable", "transferPhase", "retryAvailable", "stableErrorCode"}; an absent
// optional is left out, never written as null.
void writeArtifactDescriptor(JsonWriter& out, const ArtifactDescriptor& artifact);

// The strict reader, stopping at the first failure in this order: the shape ("Invalid object shape");
// kind; width and height within the kind's bounds; both or neither, at most 33,000,000 pixels
// ("Invalid artifact dimensions"); durationMs, never on a photo ("Photo cannot have a duration");
// sizeBytes within the kind's bound; artifactId; quality; status; capturedAt; posterAvailable;
// transferPhase; retryAvailable; stableErrorCode.
ArtifactDescriptor parseArtifactDescriptor(const QJsonValue& value);
