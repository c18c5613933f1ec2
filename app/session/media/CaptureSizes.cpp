/*
 * Computes even-sided target sizes that keep the picture's proportions up to rounding. Photo and
 * video sizes both go through fitVideoSize, which takes the strictest of its limits as one scale
 * for both sides.
 */
#include "session/media/CaptureSizes.h"

#include <algorithm>
#include <cmath>

namespace CaptureSizes {

namespace {
constexpr qint64 kPhotoPixelLimit = 33'000'000;

int evenSide(double side) {
    int value = static_cast<int>(std::floor(side));
    // A side of 719.5 becomes 719 and then 718; a side below 2 ends as 2.
    if (value % 2 != 0)
        value -= 1;
    return std::max(value, 2);
}
} // namespace

QSize fitVideoSize(int width, int height, int maxWidth, int maxHeight, std::optional<qint64> maxPixels) {
    if (width <= 0 || height <= 0)
        return QSize(0, 0);
    double scale =
        std::min({static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height, 1.0});
    const qint64 pixels = static_cast<qint64>(width) * height;
    // The root is taken because the scale applies to both sides, so the area shrinks by its
    // square.
    if (maxPixels && *maxPixels < pixels)
        scale = std::min(scale, std::sqrt(static_cast<double>(*maxPixels) / static_cast<double>(pixels)));
    return QSize(evenSide(width * scale), evenSide(height * scale));
}

QSize photoSize(int width, int height, CaptureQuality quality) {
    const QSize high = fitVideoSize(width, height, 4096, 4096, kPhotoPixelLimit);
    if (quality == CaptureQuality::high)
        return high;
    // 4000 × 3000 goes down to 1920 × 1440 and 1600 × 1200 to 1280 × 960; a longer side of 1280 or
    // less stays.
    int side = std::max(high.width(), high.height());
    if (side > 1920)
        side = 1920;
    else if (side > 1280)
        side = 1280;
    return fitVideoSize(high.width(), high.height(), side, side, kPhotoPixelLimit);
}

QSize videoSize(int width, int height, CaptureQuality quality) {
    return quality == CaptureQuality::high ? fitVideoSize(width, height, 1920, 1080)
                                           : fitVideoSize(width, height, 1280, 720);
}

} // namespace CaptureSizes
