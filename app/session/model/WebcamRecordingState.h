#pragma once

#include "core/wire/EnumNames.h"

// Where a session's recording stands; anything but idle means a recording is under way.
enum class WebcamRecordingState { idle, starting, recording, stopping, encoderFinalizing };

template <> struct EnumNames<WebcamRecordingState> {
    static constexpr const char* typeName = "WebcamRecordingState";
    static constexpr std::array<const char*, 5> names{"idle", "starting", "recording", "stopping",
                                                      "encoderFinalizing"};
};
