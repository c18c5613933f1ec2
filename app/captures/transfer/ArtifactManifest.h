#pragma once

#include "artifacts/RecordEnums.h"
#include "captures/transfer/ArtifactContent.h"
#include "core/wire/Instant.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// What the host's sender posts to the controller's prepare route: one captured artifact, its media
// and, for a video, its poster.
struct ArtifactManifest {
    QString artifactId;
    RecordKind kind = RecordKind::photo;
    CaptureQuality quality = CaptureQuality::standard;
    Instant capturedAt;
    ArtifactContent media;
    std::optional<ArtifactContent> poster;

    friend bool operator==(const ArtifactManifest&, const ArtifactManifest&) = default;
};

// Strict reader of a decoded prepare body.
ArtifactManifest parseArtifactManifest(const QJsonValue& value);

// JSON text with the keys artifactId, kind, quality, capturedAt, media, poster (when set).
QByteArray artifactManifestToJson(const ArtifactManifest& manifest);

// The canonical text (keys sorted at every depth) in which two manifests are compared.
QByteArray encodeArtifactManifest(const ArtifactManifest& manifest);
