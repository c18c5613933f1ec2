#pragma once

#include "core/wire/EnumNames.h"

// What a controller may ask of a running session.
enum class WebcamCommandName { takePhoto, startVideo, stopVideo, selectCamera, setPreview, end };

template <> struct EnumNames<WebcamCommandName> {
    static constexpr const char* typeName = "WebcamCommandName";
    static constexpr std::array<const char*, 6> names{"takePhoto",    "startVideo", "stopVideo",
                                                      "selectCamera", "setPreview", "end"};
};
