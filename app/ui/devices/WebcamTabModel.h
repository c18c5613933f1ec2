#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/DeviceRows.h"
#include "ui/devices/DeviceServices.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The Webcam tab (the QML singleton WebcamTab): the cards of the nearby computers and this one, the
// hidden section, the type filter, the status of a session in which someone watches this computer,
// and what a tap on a card does.
//
// A card is {fingerprint, title, model, ip, deviceType, paired}; this computer's card is
// {title, model, alias}. The live screens are not part of the program yet: a tap on an unpaired card
// pairs with it, a paired card opens nothing.
class WebcamTabModel : public QObject, public QmlSingleton<WebcamTabModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebcamTab)
    QML_SINGLETON
    Q_PROPERTY(QVariantList visibleCards READ visibleCards NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList hiddenCards READ hiddenCards NOTIFY rowsChanged)
    Q_PROPERTY(QVariantMap thisDeviceCard READ thisDeviceCard NOTIFY rowsChanged)
    Q_PROPERTY(bool thisDeviceVisible READ thisDeviceVisible NOTIFY rowsChanged)
    Q_PROPERTY(bool placeholderShown READ placeholderShown NOTIFY rowsChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY rowsChanged)
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariantList filterEntries READ filterEntries NOTIFY rowsChanged)
    Q_PROPERTY(QVariantMap sessionStatus READ sessionStatus NOTIFY sessionChanged)

public:
    WebcamTabModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites, DeviceServices& services,
                   QObject* parent = nullptr);

    const WebcamRows& rows() const { return rows_; }
    QVariantList visibleCards() const;
    QVariantList hiddenCards() const;
    QVariantMap thisDeviceCard() const;
    bool thisDeviceVisible() const { return rows_.thisDeviceVisible; }
    // The skeleton card stands in while nothing is listed or a scan runs.
    bool placeholderShown() const { return rows_.visibleCount() == 0 || scanning(); }
    bool scanning() const { return services_.nearby().scanningNow; }
    bool showHidden() const { return showHidden_; }
    bool busy() const { return busy_; }
    // The filter menu: {type, label, shown} for Mac, Windows and This Device.
    QVariantList filterEntries() const;
    // {active: bool, recording: bool, text}
    QVariantMap sessionStatus() const;

    Q_INVOKABLE void toggleShowHidden();
    // Shows or hides a type (a DeviceType name); the other hidden types keep their bits.
    Q_INVOKABLE void setTypeShown(const QString& type, bool shown);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void endSession();
    // The tap on a card; ignored while another tap's work runs.
    Q_INVOKABLE void openDevice(const QString& fingerprint);

Q_SIGNALS:
    void rowsChanged();
    void showHiddenChanged();
    void busyChanged();
    void sessionChanged();

private:
    void rebuild();
    void setBusy(bool busy);
    QCoro::Task<void> openRemoteWebcam(DeviceListEntry entry);

    SettingsNotifier& settings_;
    FavoriteDevicesNotifier& favorites_;
    DeviceServices& services_;
    WebcamRows rows_;
    bool showHidden_ = false;
    bool busy_ = false;
};
