#pragma once

#include "core/wire/EnumNames.h"

// Where one artifact of a session stands, from its reservation to the end of its transfer.
enum class WebcamArtifactStatus {
    reserved,
    capturing,
    recording,
    finalizing,
    awaitingTransfer,
    transferring,
    complete,
    failed,
    canceled,
};

template <> struct EnumNames<WebcamArtifactStatus> {
    static constexpr const char* typeName = "WebcamArtifactStatus";
    static constexpr std::array<const char*, 9> names{"reserved",   "capturing",        "recording",
                                                      "finalizing", "awaitingTransfer", "transferring",
                                                      "complete",   "failed",           "canceled"};
};
