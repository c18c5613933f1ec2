#pragma once

#include "core/wire/EnumNames.h"

// The frame rate asked of the webcam: automatic, or a fixed rate.
enum class WebcamFrameRate { automatic, fps10, fps15, fps20, fps30 };

template <> struct EnumNames<WebcamFrameRate> {
    static constexpr const char* typeName = "WebcamFrameRate";
    // "auto" is a keyword in C++, so the value is called automatic; its stored name stays "auto".
    static constexpr std::array<const char*, 5> names{"auto", "fps10", "fps15", "fps20", "fps30"};
};
