#pragma once

#include "desktop/TrayPopupMenu.h"
#include "desktop/TrayPresence.h"

#include <memory>

class QScreen;
class X11TrayIconWindow;

// The icon embedded in an X11 tray (the XEmbed system tray protocol, which the toolkit's X11 layer
// speaks for a window it knows as a tray icon), with a menu of its own on a right click and a tooltip.
// Where no tray runs yet, the icon embeds itself once one appears; on a display that is not X11 it
// never shows.
class X11TrayIcon : public TrayPresence {
    Q_OBJECT
public:
    X11TrayIcon();
    ~X11TrayIcon() override;

    void setMenu(const QList<TrayMenuItem>& items) override;

    // Whether the display has an X11 tray now.
    static bool trayIsThere();
    TrayPopupMenu& menu() { return menu_; }

private Q_SLOTS:
    void trayChanged(QScreen* screen);

private:
    void showIfTrayIsThere();

    TrayPopupMenu menu_;
    std::unique_ptr<X11TrayIconWindow> window_;
};
