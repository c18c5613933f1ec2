#pragma once

#include "core/wire/EnumNames.h"

// The video codec preferred for the live preview.
enum class WebcamPreviewCodec { vp8, h264 };

template <> struct EnumNames<WebcamPreviewCodec> {
    static constexpr const char* typeName = "WebcamPreviewCodec";
    static constexpr std::array<const char*, 2> names{"vp8", "h264"};
};

// How logs and screens name the codec: "VP8", "H.264".
inline QString previewCodecShownName(WebcamPreviewCodec codec) {
    return codec == WebcamPreviewCodec::h264 ? QStringLiteral("H.264") : QStringLiteral("VP8");
}
