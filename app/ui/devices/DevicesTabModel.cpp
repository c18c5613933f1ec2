/*
 * Shows the paired devices and carries out the changes made to them and to this computer's name.
 * Changes go to the settings or the paired-device store, and the notifiers' signals make the
 * screen read the lists and names again. Renaming and removing wait for the network, so each
 * checks after the wait that the model still exists. Failures to store or restart are logged and
 * not passed on.
 */
#include "ui/devices/DevicesTabModel.h"

#include "ui/Loggers.h"
#include "ui/pairing/DeviceChoices.h"

#include <QPointer>

DevicesTabModel::DevicesTabModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites,
                                 DeviceServices& services, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , favorites_(favorites)
    , services_(services)
    , serverRestart_(settings, services) {
    connect(&favorites_, &NotifierBase::changed, this, &DevicesTabModel::devicesChanged);
    connect(&services_, &DeviceServices::changed, this, &DevicesTabModel::thisDeviceChanged);
    connect(&settings_, &NotifierBase::changed, this, &DevicesTabModel::thisDeviceChanged);
}

QVariantList DevicesTabModel::devices() const {
    QVariantList list;
    for (const FavoriteDevice& device : favorites_.state())
        list.append(deviceMap(device));
    return list;
}

void DevicesTabModel::renameThisDevice(const QString& name) {
    const QString trimmed = name.trimmed();
    // A second name is dropped while a rename is under way, so two restarts never overlap from
    // here.
    if (renaming_ || trimmed.isEmpty() || trimmed == settings_.state().deviceName)
        return;
    rename(trimmed);
}

QCoro::Task<void> DevicesTabModel::rename(QString name) {
    renaming_ = true;
    Q_EMIT renamingChanged();
    QPointer<DevicesTabModel> self(this);
    // Read before the wait: the server restarts with the stored port, and only the name changes.
    const int port = settings_.state().port;
    try {
        // Stored before the restart, so the new name stays in the settings even when the server
        // does not start.
        settings_.setDeviceName(name);
        co_await serverRestart_.restartAndAdopt(name, port);
        if (!self)
            co_return;
        // Not waited for: the rename counts as finished while the scan goes on.
        services_.smartScan(true);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logInterface) << "Renaming this device failed:" << error.what();
    }
    // Reached after success and failure alike; otherwise further renames would be refused.
    renaming_ = false;
    Q_EMIT renamingChanged();
}

void DevicesTabModel::reorder(int from, int to) {
    try {
        favorites_.move(from, to);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not reorder the paired devices:" << error.what();
    }
}

void DevicesTabModel::saveDevice(const QVariantMap& edited) {
    const QString id = edited.value(QStringLiteral("id")).toString();
    for (const FavoriteDevice& device : favorites_.state()) {
        if (device.id != id)
            continue;
        // Starts from the stored entry and puts the dialog's choices on it.
        const FavoriteDevice changed = withChoices(device, edited);
        try {
            favorites_.save(changed);
        } catch (const std::exception& error) {
            qCWarning(logInterface) << "Could not store the paired device:" << error.what();
            return;
        }
        // Only after the save succeeded, so a running session never gets permissions that were not
        // stored. The loop ends here, and nothing reads the list after the save may have changed
        // it.
        services_.applyPeerPermissions(changed);
        return;
    }
}

void DevicesTabModel::removeDevice(const QString& fingerprint) {
    if (const std::optional<FavoriteDevice> device = favorites_.findByFingerprint(fingerprint))
        remove(*device);
}

// Takes its own copy of the device, which it still needs after the wait.
QCoro::Task<void> DevicesTabModel::remove(FavoriteDevice device) {
    QPointer<DevicesTabModel> self(this);
    // The clean-up comes first, while the device is still in the store.
    co_await services_.cleanupUnpairedDevice(device);
    if (!self)
        co_return;
    try {
        favorites_.remove(device.fingerprint);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not remove the paired device:" << error.what();
    }
}
