#pragma once

#include "artifacts/RecordEnums.h"

#include <QJsonValue>
#include <optional>

class JsonWriter;

// The size a session camera captures one quality at: a photo quality has no frame rate, a video
// quality always has one.
struct QualityProfile {
    CaptureQuality quality = CaptureQuality::standard;
    int width = 0;
    int height = 0;
    std::optional<int> fps;

    friend bool operator==(const QualityProfile&, const QualityProfile&) = default;
};

// {"quality", "width", "height"} and "fps" when there is one.
void writeQualityProfile(JsonWriter& out, const QualityProfile& profile);
// Exactly "quality", "width", "height"; the quality by name, width and height 1..4096.
QualityProfile parsePhotoQuality(const QJsonValue& value);
// Exactly "quality", "width", "height", "fps"; the quality by name, width 1..1920, height 1..1080,
// fps 1..30.
QualityProfile parseVideoQuality(const QJsonValue& value);
