#pragma once

#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/DeviceCardModel.h"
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
// A card is {fingerprint, title, model, ip, deviceType, paired}, a row of the visible or the hidden
// card list; this computer's card is {title, model, alias}. A tap on a computer's card opens its live screen,
// pairing with it first when needed; a tap on this computer's card opens the local live screen. The tab stays
// busy until the page has closed (`livePageClosed`), and then shows why it closed, if it says.
class WebcamTabModel : public QObject, public QmlSingleton<WebcamTabModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebcamTab)
    QML_SINGLETON
    Q_PROPERTY(DeviceCardModel* visibleCards READ visibleCards CONSTANT)
    Q_PROPERTY(DeviceCardModel* hiddenCards READ hiddenCards CONSTANT)
    Q_PROPERTY(QVariantMap thisDeviceCard READ thisDeviceCard NOTIFY rowsChanged)
    Q_PROPERTY(bool thisDeviceVisible READ thisDeviceVisible NOTIFY rowsChanged)
    Q_PROPERTY(bool placeholderShown READ placeholderShown NOTIFY rowsChanged)
    Q_PROPERTY(bool placeholderAnimated READ placeholderAnimated NOTIFY rowsChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY rowsChanged)
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString pairingFingerprint READ pairingFingerprint NOTIFY busyChanged)
    Q_PROPERTY(QVariantList filterEntries READ filterEntries NOTIFY filterChanged)
    Q_PROPERTY(QVariantMap sessionStatus READ sessionStatus NOTIFY sessionChanged)

public:
    WebcamTabModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites, DeviceServices& services,
                   QObject* parent = nullptr);

    const WebcamRows& rows() const { return rows_; }
    DeviceCardModel* visibleCards() { return &visibleCards_; }
    DeviceCardModel* hiddenCards() { return &hiddenCards_; }
    QVariantMap thisDeviceCard() const;
    bool thisDeviceVisible() const { return rows_.thisDeviceVisible; }
    // The skeleton card stands in while nothing is listed or a scan runs.
    bool placeholderShown() const { return rows_.visibleCount() == 0 || scanning(); }
    // The placeholder comes and goes with a fade only while cards were listed before the change and
    // still are; otherwise it switches at once.
    bool placeholderAnimated() const { return placeholderAnimated_; }
    // A scan asked for by pulling the list down runs; its spinner stays until the scan ends.
    bool refreshing() const { return refreshing_; }
    bool scanning() const { return services_.nearby().scanningNow; }
    bool showHidden() const { return showHidden_; }
    bool busy() const { return busy_; }
    // The card whose pairing runs (its confirmation, then the wait for the other user's answer); empty
    // while none does.
    QString pairingFingerprint() const { return pairingFingerprint_; }
    // The filter menu: {type, label, shown} for Mac, Windows and This Device.
    QVariantList filterEntries() const;
    // {active: bool, recording: bool, text}
    QVariantMap sessionStatus() const;

    Q_INVOKABLE void toggleShowHidden();
    // Shows or hides a type (a DeviceType name); the other hidden types keep their bits.
    Q_INVOKABLE void setTypeShown(const QString& type, bool shown);
    Q_INVOKABLE void refresh();
    // The list pulled down: a smart scan, shown as `refreshing` until it ends; ignored while one runs.
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void endSession();
    // The tap on a card; ignored while another tap's work runs.
    Q_INVOKABLE void openDevice(const QString& fingerprint);
    Q_INVOKABLE void openThisDevice();
    // The live page opened by a tap has gone; `code` is why it closed, empty when it says nothing.
    Q_INVOKABLE void livePageClosed(const QString& code);

Q_SIGNALS:
    void rowsChanged();
    void refreshingChanged();
    void filterChanged();
    void showHiddenChanged();
    void busyChanged();
    void sessionChanged();
    // The live screen of a paired computer is to open for this device (before the page is shown).
    void remoteLiveRequested(const QString& displayName, const Device& device);
    // The page to show: this computer's live screen (`local`) or the one just requested.
    void livePageRequested(bool local);
    void errorShown(const QString& text);

private:
    void rebuild();
    void setBusy(bool busy);
    QCoro::Task<void> pair(Device device);
    QCoro::Task<void> openRemoteWebcam(DeviceListEntry entry);
    QCoro::Task<void> pairAgain(Device device);
    QCoro::Task<void> runPullRefresh();

    SettingsNotifier& settings_;
    FavoriteDevicesNotifier& favorites_;
    DeviceServices& services_;
    // What the properties that follow the rows show, as last told.
    struct Shown {
        bool placeholder = false;
        bool thisDeviceVisible = false;
        bool scanning = false;
        QVariantMap thisDevice;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    WebcamRows rows_;
    Shown shown_;
    DeviceCardModel visibleCards_;
    DeviceCardModel hiddenCards_;
    bool showHidden_ = false;
    // The number of cards listed at the last rebuild.
    int listedCount_ = 0;
    bool placeholderAnimated_ = false;
    bool refreshing_ = false;
    bool busy_ = false;
    QString pairingFingerprint_;
    // The computer whose live page is open: its name for the message and its device for pairing again.
    std::optional<std::pair<QString, Device>> openedRemote_;
};
