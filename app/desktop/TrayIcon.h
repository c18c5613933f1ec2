#pragma once

#include "desktop/TrayMenu.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <memory>

class AppExit;
class MethodChannel;
class TrayPresence;
class WebcamSessionNotifier;

// The program's icon in the system tray (StatusNotifier where the desktop has a watcher, the X11
// tray otherwise) with its menu. A left click toggles the window, the menu brings it back, stops the
// watching device's recording, ends its session or quits. The menu follows the host session: it is
// rebuilt whenever the watching device or its recording changes, and when the language changes.
// Every failure is logged on "TrayHelper"; the program goes on without a tray.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<QWindow> window;
        MethodChannel& runner; // the host's isAppWindowOnTop
        WebcamSessionNotifier& sessions;
        AppExit& exit;
    };

    explicit TrayIcon(Dependencies deps, QObject* parent = nullptr);
    ~TrayIcon() override;

    // (Re)builds the icon, its menu and its tooltip; never fails.
    void initTray();
    // Removes the icon for good (on quitting).
    void destroy();

    const TraySessionStatus& status() const { return status_; }
    const QList<TrayMenuItem>& items() const { return items_; }
    // How the icon shows, for checks; none before initTray or after destroy.
    TrayPresence* presence() const { return presence_.get(); }

    // The reactions to the tray's events.
    QCoro::Task<void> handleTrayIconClick();
    void handleTrayMenuClick(TrayEntry entry);
    // Whether the window is shown, not minimised and on top of the desktop's other windows.
    QCoro::Task<bool> isWindowVisibleOnTop();

    // The status of the host session as the tray shows it.
    static TraySessionStatus statusOf(const WebcamSessionNotifier& sessions);

Q_SIGNALS:
    // After each rebuild of the menu.
    void rebuilt();

private:
    void followSessions();
    // The StatusNotifier item where a panel watches for one, the X11 tray's icon otherwise.
    void makePresence();

    Dependencies deps_;
    TraySessionStatus status_;
    QList<TrayMenuItem> items_;
    std::unique_ptr<TrayPresence> presence_;
    bool destroyed_ = false;
};
