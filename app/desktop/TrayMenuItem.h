#pragma once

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
