#pragma once

#include <QtGlobal>
#include <chrono>

// The time limits of a host session. Tests shorten them; the program uses the defaults.
struct HostSessionLimits {
    // From the accepted create request to encoded frames flowing.
    std::chrono::milliseconds negotiation{20'000};
    // From an interruption of a previewing session to its recovery.
    std::chrono::milliseconds reconnect{30'000};
    // Each state push and candidate post to the controller.
    std::chrono::milliseconds controllerRequest{10'000};
    // The first pause between tries of a failed candidate post; it doubles up to a second.
    std::chrono::milliseconds candidateRetry{250};
    std::chrono::milliseconds healthInterval{1'000};
    std::chrono::milliseconds statsInterval{5'000};
    std::chrono::milliseconds recordingClock{1'000};
    // The longest recording; a recording that reaches it is stopped.
    qint64 maxRecordingMs = 1'800'000;
    // The shortest time between two photos of this host.
    qint64 photoSpacingMs = 1'000;
};
