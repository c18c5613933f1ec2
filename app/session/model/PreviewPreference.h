#pragma once

#include "core/WebcamFrameRate.h"
#include "core/WebcamPreviewCodec.h"

#include <QJsonValue>

class JsonWriter;

// The live preview a controller asks a host for; a host session starts with 1280 × 720, H.264,
// automatic frame rate.
struct PreviewPreference {
    static constexpr int maxPreviewWidth = 1920;
    static constexpr int maxPreviewHeight = 1080;

    int maxWidth = 1280; // 1..1920
    int maxHeight = 720; // 1..1080
    WebcamPreviewCodec codec = WebcamPreviewCodec::h264;
    WebcamFrameRate frameRate = WebcamFrameRate::automatic;

    friend bool operator==(const PreviewPreference&, const PreviewPreference&) = default;
};

// The frames per second a preference asks for: automatic is 30.
int frameRateFps(const PreviewPreference& preference);

// {"maxWidth", "maxHeight", "codec", "frameRate"} in that order.
void writePreviewPreference(JsonWriter& out, const PreviewPreference& preference);
// Exactly the four keys ("Invalid object shape"), then maxWidth 1..1920, maxHeight 1..1080, the codec
// and the frame rate by name ("Invalid enum").
PreviewPreference parsePreviewPreference(const QJsonValue& value);
