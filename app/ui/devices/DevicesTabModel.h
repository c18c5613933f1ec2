#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/ServerRestart.h"
#include "ui/devices/DeviceServices.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The Devices tab (the QML singleton DevicesTab): the name other devices see this computer by, and
// the paired devices in the user's order, with rename, reorder, edit and unpair.
//
// A device is as deviceMap gives it.
class DevicesTabModel : public QObject, public QmlSingleton<DevicesTabModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(DevicesTab)
    QML_SINGLETON
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QString thisDeviceName READ thisDeviceName NOTIFY thisDeviceChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY thisDeviceChanged)
    Q_PROPERTY(bool renaming READ renaming NOTIFY renamingChanged)

public:
    DevicesTabModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites, DeviceServices& services,
                    QObject* parent = nullptr);

    QVariantList devices() const;
    // The name the running server announces; "-" while none runs.
    QString thisDeviceName() const { return services_.thisDevice().alias; }
    // The stored device name, which the rename prompt starts from.
    QString deviceName() const { return settings_.state().deviceName; }
    bool renaming() const { return renaming_; }

    // The prompt's answer: a name that is empty after trimming or unchanged does nothing; otherwise it
    // is stored and the server restarts under it.
    Q_INVOKABLE void renameThisDevice(const QString& name);
    // A row dropped: `to` is its final position.
    Q_INVOKABLE void reorder(int from, int to);
    // The paired-device dialog's answer: its name, permissions and hiding, for the entry with its id.
    Q_INVOKABLE void saveDevice(const QVariantMap& edited);
    // After the confirmation: ends the device's sessions, then forgets it.
    Q_INVOKABLE void removeDevice(const QString& fingerprint);

Q_SIGNALS:
    void devicesChanged();
    void thisDeviceChanged();
    void renamingChanged();

private:
    QCoro::Task<void> rename(QString name);
    QCoro::Task<void> remove(FavoriteDevice device);

    SettingsNotifier& settings_;
    FavoriteDevicesNotifier& favorites_;
    DeviceServices& services_;
    ServerRestart serverRestart_;
    bool renaming_ = false;
};
