#pragma once

#include <QString>
#include <optional>

// Who watches this computer's webcam, as the tray shows it.
struct TraySessionStatus {
    // The watching device's name; none without a host session.
    std::optional<QString> peer;
    // Whether that session records; never without a peer.
    bool recording = false;

    friend bool operator==(const TraySessionStatus&, const TraySessionStatus&) = default;
};
