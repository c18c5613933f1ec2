#pragma once

#include <QList>
#include <QString>
#include <optional>

// The actionable entries of the tray's menu.
enum class TrayEntry { open, stopRecording, endSession, close };

// One line of the tray's menu: an entry, a separator, or a disabled status line.
struct TrayMenuItem {
    std::optional<TrayEntry> key;
    bool separator = false;
    QString label;
    bool disabled = false;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// Who watches this computer's webcam, as the tray shows it.
struct TraySessionStatus {
    // The watching device's name; none without a host session.
    std::optional<QString> peer;
    // Whether that session records; never without a peer.
    bool recording = false;

    friend bool operator==(const TraySessionStatus&, const TraySessionStatus&) = default;
};

// The menu in the active language: "Show Vistaro"; with a peer a separator, the status line, "Stop
// recording" while recording and "End session"; then a separator and "Quit". The peer's name is
// shown without control characters.
QList<TrayMenuItem> trayMenuItems(const TraySessionStatus& status);
