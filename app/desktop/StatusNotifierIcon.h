#pragma once

#include "desktop/TrayPresence.h"

#include <memory>
#include <vector>

class QPlatformMenu;
class QPlatformMenuItem;
class QPlatformSystemTrayIcon;

// The icon as a StatusNotifier item on the session bus, its menu exported over the bus for the
// desktop's panel to draw, through the toolkit's own implementation of both.
class StatusNotifierIcon : public TrayPresence {
    Q_OBJECT
public:
    // None when no panel watches for StatusNotifier items on the session bus.
    static std::unique_ptr<StatusNotifierIcon> createIfWatched();
    ~StatusNotifierIcon() override;

    void setMenu(const QList<TrayMenuItem>& items) override;

private:
    StatusNotifierIcon(std::unique_ptr<QPlatformSystemTrayIcon> icon, std::unique_ptr<QPlatformMenu> menu);

    std::unique_ptr<QPlatformSystemTrayIcon> icon_;
    std::unique_ptr<QPlatformMenu> menu_;
    std::vector<std::unique_ptr<QPlatformMenuItem>> items_;
};
