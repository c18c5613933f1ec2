#pragma once

#include "desktop/AppExit.h"
#include "desktop/DesktopSleepHandler.h"
#include "desktop/ShutdownSequence.h"
#include "desktop/ShutdownServices.h"

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <functional>
#include <memory>

class Container;
class DesktopAppearanceWatcher;
class FirewallRules;
class SleepNotifications;
class TrayIcon;
class WindowDimensionsService;
class WindowWatcher;

// The program's life on the desktop, joined to the installation's services: the tray icon, the
// window watcher, the desktop's colour scheme and accent colour followed, the quit sequence, the system's
// sleep and termination, the autostart entry following its setting, and the reaction to network changes.
// Built once the state container exists; it goes before the container does.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    // `stopStartup` asks the start-up still under way to stop and waits until it has (see AppExit).
    DesktopIntegration(Container& container, QQuickView& window,
                       std::function<QCoro::Task<void>()> stopStartup);
    ~DesktopIntegration() override;

    AppExit& exit() { return *exit_; }
    TrayIcon* tray() { return tray_.get(); }
    ShutdownSequence& shutdown() { return *shutdown_; }

    // The tray icon and its menu (when start-up reaches that step).
    void initTray();
    // After the start-up tasks: the sleep notifications.
    void registerSleepHandler();

private:
    Container& container_;
    QPointer<QQuickView> window_;
    std::unique_ptr<ShutdownServices> services_;
    std::unique_ptr<ShutdownSequence> shutdown_;
    std::unique_ptr<AppExit> exit_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<WindowWatcher> watcher_;
    std::unique_ptr<DesktopAppearanceWatcher> appearance_;
    std::unique_ptr<DesktopSleepHandler> sleepHandler_;
    std::unique_ptr<SleepNotifications> sleep_;
    bool lastAutostart_ = true;
};

// The window's geometry rules over the installation's preferences.
std::shared_ptr<WindowDimensionsService> windowDimensionsOf(Container& container);
