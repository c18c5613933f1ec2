#pragma once

#include "artifacts/RecordEnums.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

class JsonWriter;

// One file of an artifact as the manifest describes it: a photo's or video's media, or a video's poster.
struct ArtifactContent {
    QString contentType;
    qint64 sizeBytes = 0;
    QString sha256;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<qint64> durationMs;

    friend bool operator==(const ArtifactContent&, const ArtifactContent&) = default;
};

// Reads one content object of an artifact of that kind, with the bounds of its role (photo media, video
// media or poster). The result holds the expected content type.
ArtifactContent parseArtifactContent(const QJsonValue& value, RecordKind kind, bool poster);

// The content's JSON object: contentType, sizeBytes, sha256, width, height, then durationMs when set.
void writeArtifactContent(JsonWriter& out, const ArtifactContent& content);
QByteArray artifactContentToJson(const ArtifactContent& content);
