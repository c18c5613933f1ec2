#pragma once

#include "ui/ServerRestartServices.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What the settings screens use of the server, discovery, webcams, the firewall and the stored data,
// beyond the settings and the network log they read directly. The running program joins it to the real
// subsystems; tests give a fake. `changed` is heard after any change of what the getters return.
class SettingsServices : public QObject, public ServerRestartServices {
    Q_OBJECT
public:
    struct Camera {
        QString deviceId;
        QString label;
    };

    using QObject::QObject;

    virtual bool serverRunning() const = 0;
    // This computer's addresses on the local network.
    virtual QStringList localIps() const = 0;

    // Throws when the multicast service cannot be started again.
    virtual QCoro::Task<void> restartMulticast() = 0;
    virtual QCoro::Task<void> smartScan(bool afterServerStart) = 0;

    // The connected webcams in listing order; throws when they cannot be listed.
    virtual QCoro::Task<QList<Camera>> listCameras() = 0;

    // Opens the program's ports in the system firewall for these texts of the port and the multicast
    // group fields; nothing when done or when there is no firewall, else why it was refused or failed.
    virtual QCoro::Task<std::optional<QString>> addFirewallRules(QString portText, QString multicastText) = 0;

    // Rebuilds the tray menu in the active language; never throws.
    virtual void initTray() = 0;
    // Gives the window frame the brightness of the theme now in effect.
    virtual void applyThemeBrightness() = 0;

    // Stops everything that writes to the stored data, then deletes the records and every stored
    // preference, so that the next start is a first start. Throws when the preferences cannot be cleared.
    virtual QCoro::Task<void> resetAllData() = 0;

Q_SIGNALS:
    void changed();
};
