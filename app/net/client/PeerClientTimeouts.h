#pragma once

#include <chrono>
#include <optional>

// The bounds of one client. A bound left empty means none.
struct PeerClientTimeouts {
    std::optional<std::chrono::milliseconds> connect; // until the TLS session stands
    std::optional<std::chrono::milliseconds> receive; // from the request sent to the reply complete
    std::optional<std::chrono::milliseconds> send;    // without progress while the request goes out
    std::chrono::seconds idleConnection{15};          // a kept connection is closed after this
    bool decompress = true;
};
