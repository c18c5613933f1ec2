#pragma once

#include "artifacts/RecordEnums.h"

#include <QSize>
#include <optional>

// The size rules of captures and previews.
namespace CaptureSizes {

// Fits width × height into maxWidth × maxHeight (and under maxPixels when given), never scaling up;
// each side floored, made even and at least 2. A side of 0 or less gives 0 × 0.
QSize fitVideoSize(int width, int height, int maxWidth, int maxHeight, std::optional<qint64> maxPixels = {});

// A photo's size for a capture size: high fits 4096 × 4096; standard fits the high size into a
// square of its longer side brought down to 1920 or 1280. Both stay under 33,000,000 pixels.
QSize photoSize(int width, int height, CaptureQuality quality);

// A recording's size: high fits 1920 × 1080, standard 1280 × 720.
QSize videoSize(int width, int height, CaptureQuality quality);

} // namespace CaptureSizes
