#pragma once

#include <chrono>

// The time limits of a session this installation views. Tests shorten them; the program uses the
// defaults.
struct OutgoingSessionLimits {
    // The whole start, from the request to the adopted answer and the first candidates sent.
    std::chrono::milliseconds startGuard{30'000};
    // From the adopted answer to the host's previewing phase.
    std::chrono::milliseconds negotiation{20'000};
    // From an interruption to a state applied or the connection back.
    std::chrono::milliseconds reconnect{30'000};
    // The period of the state poll, which also bounds each poll.
    std::chrono::milliseconds statePoll{2'000};
    // The DELETE that tells the host the session ended.
    std::chrono::milliseconds stopRequest{10'000};
    // The DELETE after a start that failed once the create request went out.
    std::chrono::milliseconds startupCleanup{5'000};
    // Each command and candidate post: a host that never answers must not hold the command chain.
    std::chrono::milliseconds hostRequest{60'000};
    std::chrono::milliseconds receiverStats{2'000};
    std::chrono::milliseconds profileInterval{5'000};
};
