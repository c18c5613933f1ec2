/*
 * Lists the nearby devices that have no paired entry and turns a typed address into a pairing
 * request. The address goes through parseDeviceAddress, then a coroutine asks the device there who
 * it is, and an answer leads to pairing. A generation number shared by the dialog's opening, its
 * closing and the coroutine decides whether a late answer still counts.
 */
#include "ui/devices/AddDeviceModel.h"

#include "i18n/Translations.h"
#include "ui/devices/DeviceAddress.h"

#include <QPointer>

AddDeviceModel::AddDeviceModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites,
                               DeviceServices& services, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , favorites_(favorites)
    , services_(services) {
    connect(&favorites_, &NotifierBase::changed, this, &AddDeviceModel::devicesChanged);
    connect(&services_, &DeviceServices::changed, this, &AddDeviceModel::devicesChanged);
    connect(&settings_, &NotifierBase::changed, this, &AddDeviceModel::lookupChanged);
}

QVariantList AddDeviceModel::unpairedDevices() const {
    QVariantList list;
    // The loop holds the state that nearby() returned by value until it ends, so the device
    // references stay valid.
    for (const Device& device : services_.nearby().devices)
        if (!favorites_.findByFingerprint(device.fingerprint))
            list.append(QVariantMap{{QStringLiteral("fingerprint"), device.fingerprint},
                                    {QStringLiteral("alias"), device.alias},
                                    {QStringLiteral("deviceType"), enumName(device.deviceType)}});
    return list;
}

void AddDeviceModel::listOpened() {
    services_.smartScan(false);
}

void AddDeviceModel::refresh() {
    services_.triggerSmartScan();
}

void AddDeviceModel::pairNearby(const QString& fingerprint) {
    for (const Device& device : services_.nearby().devices)
        if (device.fingerprint == fingerprint) {
            services_.pairWithDevice(device, false);
            return;
        }
}

void AddDeviceModel::lookupOpened() {
    // Opening and closing both raise the number. A look-up started at 1 finds 2 after the dialog
    // closes, or 3 once it is opened again, and its answer is dropped.
    ++generation_;
    busy_ = false;
    failed_ = false;
    addressError_.clear();
    Q_EMIT lookupChanged();
}

void AddDeviceModel::lookupClosed() {
    ++generation_;
    busy_ = false;
    Q_EMIT lookupChanged();
}

void AddDeviceModel::submit(const QString& address) {
    if (busy_)
        return;
    const auto parsed = parseDeviceAddress(address, settings_.state().port);
    if (const auto* error = std::get_if<DeviceAddressError>(&parsed)) {
        // Blank input is no error: nothing is sent and no message is set.
        if (*error == DeviceAddressError::empty)
            return;
        addressError_ = text(*error == DeviceAddressError::badPort ? TextKey::addByIpInvalidPort
                                                                   : TextKey::addByIpInvalidAddress);
        Q_EMIT lookupChanged();
        return;
    }
    const DeviceAddress& target = std::get<DeviceAddress>(parsed);
    addressError_.clear();
    busy_ = true;
    Q_EMIT lookupChanged();
    lookUp(target.host, target.port, generation_);
}

// Host and port are taken by value because the coroutine runs on after submit has returned and its
// parsed address is gone.
QCoro::Task<void> AddDeviceModel::lookUp(QString host, int port, quint64 generation) {
    QPointer<AddDeviceModel> self(this);
    const std::optional<Device> device = co_await services_.fetchDeviceInfo(host, port);
    // The dialog closed meanwhile: nothing follows.
    if (!self || generation != generation_)
        co_return;
    busy_ = false;
    if (!device) {
        failed_ = true;
        Q_EMIT lookupChanged();
        co_return;
    }
    Q_EMIT lookupChanged();
    // If the listener closes the dialog here, the generation changes, but it is not compared
    // again, so pairing still goes ahead. No member is used after the last wait, so the model may
    // be destroyed during it.
    Q_EMIT found();
    co_await services_.pairWithDevice(*device, true);
}
