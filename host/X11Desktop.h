#pragma once

#include "host/StackedWindow.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

struct xcb_connection_t;

// The X11 desktop of the running application: the z-order of its top-level windows and what the window
// manager says of each (extended window-manager hints).
class X11Desktop {
public:
    // The desktop when the application shows its windows through X11; nothing on other platforms.
    static std::optional<X11Desktop> current();

    // The top-level windows from the top down: the window manager's stacking list, or the root's children
    // when no window manager keeps one.
    QList<StackedWindow> stackTopFirst() const;
    StackedWindow describe(quint32 window) const;
    // Sets the window's WM_CLASS (instance and class name).
    void setWindowClass(quint32 window, const QByteArray& instance, const QByteArray& className) const;

private:
    explicit X11Desktop(xcb_connection_t* connection);

    quint32 atom(const char* name) const { return atoms_.value(QByteArray(name)); }
    QList<quint32> property(quint32 window, quint32 name, quint32 type) const;
    quint32 rootWindow() const;

    xcb_connection_t* connection_;
    QHash<QByteArray, quint32> atoms_;
};
