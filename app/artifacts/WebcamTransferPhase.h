#pragma once

#include "core/wire/EnumNames.h"

// How far the transfer of one artifact to the controller has come.
enum class WebcamTransferPhase { idle, queued, preparing, poster, media, complete, failed, canceled };

template <> struct EnumNames<WebcamTransferPhase> {
    static constexpr const char* typeName = "WebcamTransferPhase";
    static constexpr std::array<const char*, 8> names{"idle",  "queued",   "preparing", "poster",
                                                      "media", "complete", "failed",    "canceled"};
};
