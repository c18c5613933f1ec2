#pragma once

#include "core/WebcamFrameRate.h"
#include "core/WebcamPreviewCodec.h"

// The live preview a controller asks a host for; a host session starts with 1280 × 720, H.264,
// automatic frame rate.
struct PreviewPreference {
    int maxWidth = 1280; // 1..1920
    int maxHeight = 720; // 1..1080
    WebcamPreviewCodec codec = WebcamPreviewCodec::h264;
    WebcamFrameRate frameRate = WebcamFrameRate::automatic;

    friend bool operator==(const PreviewPreference&, const PreviewPreference&) = default;
};

// The frames per second a preference asks for: automatic is 30.
int frameRateFps(const PreviewPreference& preference);
