#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/DeviceServices.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The two add-device dialogs (the QML singleton AddDevice): the list of nearby devices not paired yet,
// and the look-up of a typed address. The typed address is checked before anything is sent: an IPv4
// address or an IPv6 address in brackets, with an optional port from 1 to 65535.
//
// An unpaired device is {fingerprint, alias, deviceType}.
class AddDeviceModel : public QObject, public QmlSingleton<AddDeviceModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(AddDevice)
    QML_SINGLETON
    Q_PROPERTY(QVariantList unpairedDevices READ unpairedDevices NOTIFY devicesChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY devicesChanged)
    Q_PROPERTY(int defaultPort READ defaultPort NOTIFY lookupChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY lookupChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY lookupChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY lookupChanged)

public:
    AddDeviceModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites, DeviceServices& services,
                   QObject* parent = nullptr);

    // Every nearby device without a paired entry, of any type, in nearby order.
    QVariantList unpairedDevices() const;
    bool scanning() const { return services_.nearby().scanningNow; }
    int defaultPort() const { return settings_.state().port; }
    bool busy() const { return busy_; }
    // The last look-up found nothing; stays until the dialog closes.
    bool failed() const { return failed_; }
    // Why the typed address was refused; empty when it was not.
    QString addressError() const { return addressError_; }

    // The list dialog opened: a discovery pass starts.
    Q_INVOKABLE void listOpened();
    Q_INVOKABLE void refresh();
    // Pairs with a listed device, without the confirmation (the dialog has closed).
    Q_INVOKABLE void pairNearby(const QString& fingerprint);
    // The look-up dialog opened or closed: a look-up still running then has no effect.
    Q_INVOKABLE void lookupOpened();
    Q_INVOKABLE void lookupClosed();
    // Checks the address and looks it up; `found` closes the dialog, then pairing asks to confirm.
    Q_INVOKABLE void submit(const QString& address);

Q_SIGNALS:
    void devicesChanged();
    void lookupChanged();
    void found();

private:
    QCoro::Task<void> lookUp(QString host, int port, quint64 generation);

    SettingsNotifier& settings_;
    FavoriteDevicesNotifier& favorites_;
    DeviceServices& services_;
    bool busy_ = false;
    bool failed_ = false;
    QString addressError_;
    quint64 generation_ = 0;
};
