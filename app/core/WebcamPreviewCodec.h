#pragma once

#include "core/wire/EnumNames.h"

// The video codec preferred for the live preview.
enum class WebcamPreviewCodec { vp8, h264 };

template <> struct EnumNames<WebcamPreviewCodec> {
    static constexpr std::array<const char*, 2> names{"vp8", "h264"};
};
