/*
 * Builds the Webcam tab's cards from the nearby devices, the favorites and the settings, and
 * carries a tap through pairing to a live page. A change in one of these sources runs rebuild(),
 * which replaces the rows and both card lists. A tap sets busy_, which turns further taps away
 * until the live page reports its closing or the attempt ends without one. Work that waits runs as
 * coroutines; each holds a QPointer to the model and checks it after the wait, before touching a
 * member again.
 */
#include "ui/devices/WebcamTabModel.h"

#include "i18n/TranslationRegistry.h"
#include "i18n/Translations.h"
#include "ui/Loggers.h"
#include "ui/devices/SessionErrorText.h"

#include <QCoroTimer>
#include <QPointer>

namespace {

QVariantMap cardOf(const DeviceListEntry& entry) {
    QString title = entry.favorite.displayName();
    // The asterisk marks a computer that is not paired yet: "Desk" is shown as "Desk *".
    if (!entry.paired)
        title += QStringLiteral(" *");
    return QVariantMap{
        {QStringLiteral("fingerprint"), entry.favorite.fingerprint},
        {QStringLiteral("title"), title},
        {QStringLiteral("model"),
         entry.device.deviceModel.value_or(deviceTypeName(int(entry.device.deviceType)))},
        {QStringLiteral("ip"), entry.device.ip},
        {QStringLiteral("deviceType"), enumName(entry.device.deviceType)},
        {QStringLiteral("paired"), entry.paired},
    };
}

QList<QVariantMap> cardsOf(const QList<DeviceListEntry>& entries) {
    QList<QVariantMap> cards;
    for (const DeviceListEntry& entry : entries)
        cards.append(cardOf(entry));
    return cards;
}

} // namespace

WebcamTabModel::WebcamTabModel(SettingsNotifier& settings, FavoriteDevicesNotifier& favorites,
                               DeviceServices& services, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , favorites_(favorites)
    , services_(services) {
    connect(&settings_, &NotifierBase::changed, this, [this] {
        rebuild();
        Q_EMIT filterChanged();
    });
    connect(&favorites_, &NotifierBase::changed, this, &WebcamTabModel::rebuild);
    connect(&services_, &DeviceServices::changed, this, [this] {
        rebuild();
        Q_EMIT sessionChanged();
    });
    // The cards', the filter's and the status card's words follow the shown language.
    connect(&TranslationRegistry::instance(), &TranslationRegistry::displayChanged, this, [this] {
        rebuild();
        Q_EMIT filterChanged();
        Q_EMIT sessionChanged();
    });
    // Fills the rows at once, so the page does not have to wait for the first change signal.
    rebuild();
}

void WebcamTabModel::rebuild() {
    // Comes first because the count, the cards and the properties compared below are all read from
    // rows_.
    rows_ = buildWebcamRows(services_.nearby().devices, favorites_.state(), settings_.state().hideDeviceTypes,
                            settings_.state().hideUnpaired);
    const int listed = rows_.visibleCount();
    // listedCount_ still holds the count of the previous rebuild here, so it may be overwritten
    // only afterwards. Going from 3 to 2 gives true; from 0 to 3 or from 2 to 0 gives false.
    placeholderAnimated_ = listed > 0 && listedCount_ > 0;
    listedCount_ = listed;
    visibleCards_.setCards(cardsOf(rows_.visible));
    hiddenCards_.setCards(cardsOf(rows_.hidden));
    // Told only when something shown changes: a list that changes often does not make every binding on
    // these properties run again.
    Shown now{placeholderShown(), thisDeviceVisible(), scanning(), thisDeviceCard()};
    if (now == shown_)
        return;
    shown_ = std::move(now);
    Q_EMIT rowsChanged();
}

QVariantMap WebcamTabModel::thisDeviceCard() const {
    const Device device = services_.thisDevice();
    return QVariantMap{
        {QStringLiteral("title"), deviceTypeName(int(DeviceType::thisDevice))},
        {QStringLiteral("model"), device.deviceModel.value_or(deviceTypeName(int(DeviceType::windows)))},
        {QStringLiteral("alias"), device.alias},
        {QStringLiteral("deviceType"), enumName(DeviceType::windows)},
    };
}

QVariantList WebcamTabModel::filterEntries() const {
    QVariantList entries;
    for (const DeviceType type : {DeviceType::mac, DeviceType::windows, DeviceType::thisDevice})
        entries.append(QVariantMap{{QStringLiteral("type"), enumName(type)},
                                   {QStringLiteral("label"), deviceTypeName(int(type))},
                                   {QStringLiteral("shown"), !settings_.state().hidesDeviceType(type)}});
    return entries;
}

QVariantMap WebcamTabModel::sessionStatus() const {
    const std::optional<DeviceServices::IncomingSession> session = services_.incomingSession();
    if (!session)
        return QVariantMap{{QStringLiteral("active"), false},
                           {QStringLiteral("recording"), false},
                           {QStringLiteral("text"), text(TextKey::webcamTabSelectDeviceHint)}};
    return QVariantMap{
        {QStringLiteral("active"), true},
        {QStringLiteral("recording"), session->recording},
        {QStringLiteral("text"), session->recording
                                     ? text(TextKey::webcamTabRecording, session->controllerName)
                                     : text(TextKey::webcamTabViewing, session->controllerName)},
    };
}

void WebcamTabModel::toggleShowHidden() {
    showHidden_ = !showHidden_;
    Q_EMIT showHiddenChanged();
}

void WebcamTabModel::setTypeShown(const QString& type, bool shown) {
    const std::optional<DeviceType> changed = enumFromName<DeviceType>(type);
    if (!changed)
        return;
    // The type is first left out and then added back if it is to be hidden, so hiding it twice
    // does not list it twice. With Mac hidden, hiding Windows gives Mac and Windows; showing Mac
    // then leaves Windows.
    std::vector<DeviceType> hidden;
    for (const DeviceType current : hiddenDeviceTypesFromBits(settings_.state().hideDeviceTypes))
        if (current != *changed)
            hidden.push_back(current);
    if (!shown)
        hidden.push_back(*changed);
    try {
        settings_.setHideDeviceTypes(hidden);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Could not store the hidden device types:" << error.what();
    }
}

void WebcamTabModel::refresh() {
    services_.triggerSmartScan();
}

void WebcamTabModel::pullRefresh() {
    if (!refreshing_)
        runPullRefresh();
}

QCoro::Task<void> WebcamTabModel::runPullRefresh() {
    // Set before the first wait: the task runs up to there within the call, so a second pull
    // already finds the flag set.
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    QPointer<WebcamTabModel> self(this);
    try {
        co_await services_.triggerSmartScan();
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "The scan asked for by pulling the list failed:" << error.what();
    }
    if (!self)
        co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

void WebcamTabModel::endSession() {
    services_.endIncomingSession();
}

void WebcamTabModel::openDevice(const QString& fingerprint) {
    if (busy_)
        return;
    // Hidden cards can be tapped too, so both lists are searched. An unknown fingerprint, such as
    // that of a card that has just gone, does nothing.
    for (const DeviceListEntry& entry : rows_.visible + rows_.hidden)
        if (entry.favorite.fingerprint == fingerprint) {
            openRemoteWebcam(entry);
            return;
        }
}

void WebcamTabModel::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

// Takes its own copy of the entry, since a rebuild during the pairing replaces rows_. Once a page
// is requested, busy_ stays set and livePageClosed() clears it; when nothing opens, it is cleared
// here.
QCoro::Task<void> WebcamTabModel::openRemoteWebcam(DeviceListEntry entry) {
    setBusy(true);
    QPointer<WebcamTabModel> self(this);
    if (!entry.paired)
        co_await pair(entry.device);
    if (!self)
        co_return;
    // A cancelled or failed pairing leaves no paired entry, or the device has gone: nothing opens.
    const std::optional<FavoriteDevice> favorite = favorites_.findByFingerprint(entry.device.fingerprint);
    std::optional<Device> nearby;
    // The device is taken from the current list and not from the tapped entry, whose details may
    // be out of date after the pairing.
    for (const Device& device : services_.nearby().devices)
        if (device.fingerprint.compare(entry.device.fingerprint, Qt::CaseInsensitive) == 0)
            nearby = device;
    if (!favorite || !favorite->pairId || !nearby) {
        setBusy(false);
        co_return;
    }
    const QString name = favorite->editedAlias.value_or(favorite->alias);
    // Stored before the signals, so that a page closing while they are still being handled finds
    // its name and device.
    openedRemote_ = std::pair(name, *nearby);
    Q_EMIT remoteLiveRequested(name, *nearby);
    Q_EMIT livePageRequested(false);
}

void WebcamTabModel::openThisDevice() {
    if (busy_)
        return;
    setBusy(true);
    // Without a remote computer, livePageClosed() shows no message and only ends the busy state.
    openedRemote_.reset();
    Q_EMIT livePageRequested(true);
}

void WebcamTabModel::livePageClosed(const QString& code) {
    // Taken and cleared in one step, so a second call for the same page cannot show the message or
    // start the pairing again.
    const std::optional<std::pair<QString, Device>> remote = std::exchange(openedRemote_, std::nullopt);
    if (remote && !code.isEmpty()) {
        Q_EMIT errorShown(sessionErrorText(code, remote->first));
        // Returns with busy_ still set: pairAgain() clears it once the new pairing has ended, and
        // no other tap gets in between.
        if (code == u"unpaired-devices") {
            pairAgain(remote->second);
            return;
        }
    }
    setBusy(false);
}

// The host no longer knows this device: after a moment to read the message, the pairing
// confirmation shows again; the live screen opens with the next tap.
QCoro::Task<void> WebcamTabModel::pairAgain(Device device) {
    QPointer<WebcamTabModel> self(this);
    co_await QCoro::sleepFor(std::chrono::seconds(2));
    if (!self)
        co_return;
    // pair() logs a failure and does not pass it on, so the busy state ends whether or not the
    // pairing worked.
    co_await pair(device);
    if (self)
        setBusy(false);
}

// Reports no result: callers that need the outcome look the device up in the favorites afterwards.
// The model may be gone when this returns, so callers check their own pointer as well.
QCoro::Task<void> WebcamTabModel::pair(Device device) {
    QPointer<WebcamTabModel> self(this);
    pairingFingerprint_ = device.fingerprint;
    // busy_ does not change here, but pairingFingerprint shares its signal, so the card learns of
    // the pairing this way.
    Q_EMIT busyChanged();
    try {
        co_await services_.pairWithDevice(device, true);
    } catch (const std::exception& error) {
        qCWarning(logInterface) << "Pairing with a device of the Webcam tab failed:" << error.what();
    }
    if (!self)
        co_return;
    pairingFingerprint_.clear();
    Q_EMIT busyChanged();
}
