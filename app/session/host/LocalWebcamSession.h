#pragma once

#include <QString>

// This computer previewing its own webcam. Only its id so far: it occupies the engine's slot.
struct LocalWebcamSession {
    QString sessionId;

    friend bool operator==(const LocalWebcamSession&, const LocalWebcamSession&) = default;
};
