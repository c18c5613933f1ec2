#pragma once

#include <QSize>
#include <QtGlobal>
#include <optional>

// What the z-order walk needs to know of one top-level window of the desktop.
struct StackedWindow {
    quint32 id = 0;
    // False when the id no longer names a window.
    bool exists = true;
    bool visible = true;
    bool minimized = false;
    // Present but not shown, e.g. on another virtual desktop.
    bool cloaked = false;
    // Part of the desktop shell: panels, docks, the desktop itself.
    bool shell = false;
    // A tool window: palettes, menus, tooltips, notifications.
    bool toolWindow = false;
    // Invalid when the geometry cannot be read.
    QSize size;
    // The owning process, when the window tells it.
    std::optional<qint64> processId;

    // Whether the user can see the window at all.
    bool seen() const { return exists && visible && !minimized && !cloaked; }
};
