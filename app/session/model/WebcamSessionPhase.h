#pragma once

#include "core/wire/EnumNames.h"

// Where a webcam session stands, from the first contact to its last document.
enum class WebcamSessionPhase {
    connecting,
    negotiating,
    previewing,
    reconnecting,
    windingDown,
    ended,
    failed
};

template <> struct EnumNames<WebcamSessionPhase> {
    static constexpr const char* typeName = "WebcamSessionPhase";
    static constexpr std::array<const char*, 7> names{
        "connecting", "negotiating", "previewing", "reconnecting", "windingDown", "ended", "failed"};
};
