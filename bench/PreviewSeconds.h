#pragma once

#include <QtGlobal>

// How long a preview benchmark measures each size: VISTARO_PREVIEW_SECONDS, else a minute. bench/compare
// sets it shorter, to run several rounds beside the anchor.
inline int previewSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VISTARO_PREVIEW_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}
