/*
 * Connects the settings screen to the stored settings and to the services that act on them. Reads
 * come straight from the settings' state, with the camera list and the desktop palette filling in
 * names and colours, and settingsChanged tells QML to read again. Writes go through store(), which
 * turns a failed write into a logged and raised error and reports it to the caller. Changes of
 * name or network continue in applyIdentityChange, which restarts the server. The slower work runs
 * in coroutines, each with a flag against overlapping runs and a check that the model still
 * exists.
 */
#include "ui/settings/SettingsScreenModel.h"

#include "core/PreferencesStore.h"
#include "i18n/Translations.h"
#include "net/network/IpRange.h"
#include "ui/Loggers.h"
#include "ui/settings/NetworkSettingsInput.h"

#include <QPointer>
#include <QTimer>

namespace {

// How long the theme takes to settle before the window frame follows its brightness.
constexpr int themeSettleMs = 500;

// Stands for the automatic choice in the webcam list. chooseWebcam stores it as no id at all, so
// this key does not reach the settings.
const QString systemKey = QString::fromLatin1(SettingsScreenModel::systemWebcamKey);

// The primary colours of the Material palette, each by its 500 shade, followed by the swatch's shades
// from light to dark (50 to 900); then its accent colours, each by its A200 shade, followed by A100,
// A200, A400 and A700.
template <std::size_t Shades> struct Swatch {
    // Repeats one of the shades: index 5 in each primary row and index 1 in each accent row.
    // Whoever edits a row has to keep the two equal.
    QRgb main;
    std::array<QRgb, Shades> shades;
};

// The top byte is the alpha and has to stay ff, because the colours are read with fromRgba;
// without it a swatch would come out transparent.
constexpr Swatch<10> materialPrimaries[] = {
    {0xfff44336,
     {0xffffebee, 0xffffcdd2, 0xffef9a9a, 0xffe57373, 0xffef5350, 0xfff44336, 0xffe53935, 0xffd32f2f,
      0xffc62828, 0xffb71c1c}},
    {0xffe91e63,
     {0xfffce4ec, 0xfff8bbd0, 0xfff48fb1, 0xfff06292, 0xffec407a, 0xffe91e63, 0xffd81b60, 0xffc2185b,
      0xffad1457, 0xff880e4f}},
    {0xff9c27b0,
     {0xfff3e5f5, 0xffe1bee7, 0xffce93d8, 0xffba68c8, 0xffab47bc, 0xff9c27b0, 0xff8e24aa, 0xff7b1fa2,
      0xff6a1b9a, 0xff4a148c}},
    {0xff673ab7,
     {0xffede7f6, 0xffd1c4e9, 0xffb39ddb, 0xff9575cd, 0xff7e57c2, 0xff673ab7, 0xff5e35b1, 0xff512da8,
      0xff4527a0, 0xff311b92}},
    {0xff3f51b5,
     {0xffe8eaf6, 0xffc5cae9, 0xff9fa8da, 0xff7986cb, 0xff5c6bc0, 0xff3f51b5, 0xff3949ab, 0xff303f9f,
      0xff283593, 0xff1a237e}},
    {0xff2196f3,
     {0xffe3f2fd, 0xffbbdefb, 0xff90caf9, 0xff64b5f6, 0xff42a5f5, 0xff2196f3, 0xff1e88e5, 0xff1976d2,
      0xff1565c0, 0xff0d47a1}},
    {0xff03a9f4,
     {0xffe1f5fe, 0xffb3e5fc, 0xff81d4fa, 0xff4fc3f7, 0xff29b6f6, 0xff03a9f4, 0xff039be5, 0xff0288d1,
      0xff0277bd, 0xff01579b}},
    {0xff00bcd4,
     {0xffe0f7fa, 0xffb2ebf2, 0xff80deea, 0xff4dd0e1, 0xff26c6da, 0xff00bcd4, 0xff00acc1, 0xff0097a7,
      0xff00838f, 0xff006064}},
    {0xff009688,
     {0xffe0f2f1, 0xffb2dfdb, 0xff80cbc4, 0xff4db6ac, 0xff26a69a, 0xff009688, 0xff00897b, 0xff00796b,
      0xff00695c, 0xff004d40}},
    {0xff4caf50,
     {0xffe8f5e9, 0xffc8e6c9, 0xffa5d6a7, 0xff81c784, 0xff66bb6a, 0xff4caf50, 0xff43a047, 0xff388e3c,
      0xff2e7d32, 0xff1b5e20}},
    {0xff8bc34a,
     {0xfff1f8e9, 0xffdcedc8, 0xffc5e1a5, 0xffaed581, 0xff9ccc65, 0xff8bc34a, 0xff7cb342, 0xff689f38,
      0xff558b2f, 0xff33691e}},
    {0xffcddc39,
     {0xfff9fbe7, 0xfff0f4c3, 0xffe6ee9c, 0xffdce775, 0xffd4e157, 0xffcddc39, 0xffc0ca33, 0xffafb42b,
      0xff9e9d24, 0xff827717}},
    {0xffffeb3b,
     {0xfffffde7, 0xfffff9c4, 0xfffff59d, 0xfffff176, 0xffffee58, 0xffffeb3b, 0xfffdd835, 0xfffbc02d,
      0xfff9a825, 0xfff57f17}},
    {0xffffc107,
     {0xfffff8e1, 0xffffecb3, 0xffffe082, 0xffffd54f, 0xffffca28, 0xffffc107, 0xffffb300, 0xffffa000,
      0xffff8f00, 0xffff6f00}},
    {0xffff9800,
     {0xfffff3e0, 0xffffe0b2, 0xffffcc80, 0xffffb74d, 0xffffa726, 0xffff9800, 0xfffb8c00, 0xfff57c00,
      0xffef6c00, 0xffe65100}},
    {0xffff5722,
     {0xfffbe9e7, 0xffffccbc, 0xffffab91, 0xffff8a65, 0xffff7043, 0xffff5722, 0xfff4511e, 0xffe64a19,
      0xffd84315, 0xffbf360c}},
    {0xff795548,
     {0xffefebe9, 0xffd7ccc8, 0xffbcaaa4, 0xffa1887f, 0xff8d6e63, 0xff795548, 0xff6d4c41, 0xff5d4037,
      0xff4e342e, 0xff3e2723}},
    {0xff9e9e9e,
     {0xfffafafa, 0xfff5f5f5, 0xffeeeeee, 0xffe0e0e0, 0xffbdbdbd, 0xff9e9e9e, 0xff757575, 0xff616161,
      0xff424242, 0xff212121}},
    {0xff607d8b,
     {0xffeceff1, 0xffcfd8dc, 0xffb0bec5, 0xff90a4ae, 0xff78909c, 0xff607d8b, 0xff546e7a, 0xff455a64,
      0xff37474f, 0xff263238}},
};

// A separate table because four shades make a different type from ten. Its rows follow the
// primaries in accentSwatches, in the order written here.
constexpr Swatch<4> materialAccents[] = {
    {0xffff5252, {0xffff8a80, 0xffff5252, 0xffff1744, 0xffd50000}},
    {0xffff4081, {0xffff80ab, 0xffff4081, 0xfff50057, 0xffc51162}},
    {0xffe040fb, {0xffea80fc, 0xffe040fb, 0xffd500f9, 0xffaa00ff}},
    {0xff7c4dff, {0xffb388ff, 0xff7c4dff, 0xff651fff, 0xff6200ea}},
    {0xff536dfe, {0xff8c9eff, 0xff536dfe, 0xff3d5afe, 0xff304ffe}},
    {0xff448aff, {0xff82b1ff, 0xff448aff, 0xff2979ff, 0xff2962ff}},
    {0xff40c4ff, {0xff80d8ff, 0xff40c4ff, 0xff00b0ff, 0xff0091ea}},
    {0xff18ffff, {0xff84ffff, 0xff18ffff, 0xff00e5ff, 0xff00b8d4}},
    {0xff64ffda, {0xffa7ffeb, 0xff64ffda, 0xff1de9b6, 0xff00bfa5}},
    {0xff69f0ae, {0xffb9f6ca, 0xff69f0ae, 0xff00e676, 0xff00c853}},
    {0xffb2ff59, {0xffccff90, 0xffb2ff59, 0xff76ff03, 0xff64dd17}},
    {0xffeeff41, {0xfff4ff81, 0xffeeff41, 0xffc6ff00, 0xffaeea00}},
    {0xffffff00, {0xffffff8d, 0xffffff00, 0xffffea00, 0xffffd600}},
    {0xffffd740, {0xffffe57f, 0xffffd740, 0xffffc400, 0xffffab00}},
    {0xffffab40, {0xffffd180, 0xffffab40, 0xffff9100, 0xffff6d00}},
    {0xffff6e40, {0xffff9e80, 0xffff6e40, 0xffff3d00, 0xffdd2c00}},
};

// Takes std::array of whatever length, so both kinds of swatch share it.
QVariantList colours(const auto& values) {
    QVariantList list;
    for (QRgb value : values)
        list.append(QColor::fromRgba(value));
    return list;
}

} // namespace

SettingsScreenModel::SettingsScreenModel(SettingsNotifier& settings, SettingsServices& services,
                                         DynamicPaletteNotifier& palette, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , services_(services)
    , palette_(palette)
    , serverRestart_(settings, services) {
    // One signal serves all the properties read from the settings, whichever of them changed.
    connect(&settings_, &NotifierBase::changed, this, &SettingsScreenModel::settingsChanged);
    // The accent shown without a stored colour is the desktop's.
    connect(&palette_, &NotifierBase::changed, this, &SettingsScreenModel::settingsChanged);
}

// Shows the automatic label as long as the cameras have not been listed, and also when the stored
// webcam is not in the last list. The stored id stays as it is in both cases.
QString SettingsScreenModel::webcamSubtitle() const {
    if (const std::optional<QString>& stored = settings_.state().defaultWebcamId) {
        for (const SettingsServices::Camera& camera : cameras_) {
            if (camera.deviceId == *stored)
                return camera.label;
        }
    }
    return text(TextKey::settingsAutomatic);
}

QString SettingsScreenModel::themeModeName() const {
    // There is no default branch, so a compiler that checks enum switches can point out a mode
    // added later. The system mode leaves the switch for the return at the end.
    switch (settings_.state().themeMode) {
    case ThemeMode::light:
        return text(TextKey::themeModeLight);
    case ThemeMode::dark:
        return text(TextKey::themeModeDark);
    case ThemeMode::system:
        break;
    }
    return text(TextKey::themeModeSystem);
}

// Tells three cases apart: no stored colour means the desktop's accent, while a stored default
// colour is a choice of its own and is named differently from other stored colours.
QString SettingsScreenModel::accentSubtitle() const {
    const std::optional<QColor>& stored = settings_.state().primaryColor;
    if (!stored)
        return text(TextKey::accentColorDynamic);
    // Compared by RGBA value, since two QColor objects with the same visible colour are unequal
    // when one is held as HSV and the other as RGB.
    return stored->rgba() == defaultAccent ? text(TextKey::accentColorDefault)
                                           : text(TextKey::accentColorCustom);
}

// The stored colour wins, then the desktop palette's primary, then the built-in default when the
// desktop offers no palette.
QColor SettingsScreenModel::accentColor() const {
    if (const std::optional<QColor>& stored = settings_.state().primaryColor)
        return *stored;
    if (const std::optional<DynamicPalette>& palette = palette_.state())
        return palette->primary;
    return QColor::fromRgba(defaultAccent);
}

QVariantList SettingsScreenModel::accentSwatches() const {
    QVariantList list;
    // Generic because the two tables hold different types; each entry gets the same two keys,
    // whatever its number of shades.
    const auto add = [&list](const auto& swatch) {
        list.append(QVariantMap{{QStringLiteral("color"), QColor::fromRgba(swatch.main)},
                                {QStringLiteral("shades"), colours(swatch.shades)}});
    };
    for (const Swatch<10>& swatch : materialPrimaries)
        add(swatch);
    for (const Swatch<4>& swatch : materialAccents)
        add(swatch);
    return list;
}

// Runs the write and answers whether it went through, so callers can skip what depends on it. Only
// PreferencesError is caught; other exceptions pass on to the caller. When write calls several
// setters, the first that throws skips those after it.
template <typename Write> bool SettingsScreenModel::store(const char* what, Write write) {
    try {
        write();
        return true;
    } catch (const PreferencesError& error) {
        qCWarning(logInterface) << "Could not store" << what << ":" << error.what();
        Q_EMIT errorRaised(text(TextKey::errorError));
        return false;
    }
}

void SettingsScreenModel::setSwitch(const QString& name, bool value) {
    using Setter = void (*)(SettingsNotifier&, bool);
    // Built once, at the first call. The lambdas capture nothing, which lets them convert to the
    // plain function pointers stored here. The keys are the names the callers of setSwitch must
    // use, so renaming one means changing both sides.
    static const QHash<QString, Setter> setters{
        {QStringLiteral("highQuality"), [](SettingsNotifier& s, bool on) { s.setHighQuality(on); }},
        {QStringLiteral("limitPreviewTo720p"),
         [](SettingsNotifier& s, bool on) { s.setLimitPreviewTo720p(on); }},
        {QStringLiteral("previewMirror"), [](SettingsNotifier& s, bool on) { s.setPreviewMirror(on); }},
        {QStringLiteral("fullScreen"), [](SettingsNotifier& s, bool on) { s.setFullScreen(on); }},
        {QStringLiteral("gridView"), [](SettingsNotifier& s, bool on) { s.setGridView(on); }},
        {QStringLiteral("filePreviews"), [](SettingsNotifier& s, bool on) { s.setFilePreviews(on); }},
        {QStringLiteral("keepLocalCopies"), [](SettingsNotifier& s, bool on) { s.setKeepLocalCopies(on); }},
        {QStringLiteral("hideUnpaired"), [](SettingsNotifier& s, bool on) { s.setHideUnpaired(on); }},
        {QStringLiteral("blockUnpaired"), [](SettingsNotifier& s, bool on) { s.setBlockUnpaired(on); }},
        // The desktop integration applies the autostart entry when the stored choice changes.
        {QStringLiteral("autostart"), [](SettingsNotifier& s, bool on) { s.setAutostart(on); }},
        {QStringLiteral("closeToTray"), [](SettingsNotifier& s, bool on) { s.setCloseToTray(on); }},
    };
    // value() gives a null pointer for an unknown name, which the next check turns into a warning
    // instead of a call.
    const Setter write = setters.value(name);
    if (!write) {
        qCWarning(logInterface) << "No switch setting named" << name;
        return;
    }
    store("a switch setting", [&] { write(settings_, value); });
}

// Fetches the names for the subtitle alone: a failure is logged but not raised, and no choice is
// opened.
void SettingsScreenModel::loadCameraNamesQuietly() {
    loadCameraNames(false);
}

void SettingsScreenModel::openWebcamChoice() {
    loadCameraNames(true);
}

// Lists the cameras for both callers. showErrors marks the call made by the user: it raises a
// failure and, on success, ends in webcamChoiceReady.
QCoro::Task<void> SettingsScreenModel::loadCameraNames(bool showErrors) {
    // Calls that arrive while a listing is running are dropped.
    if (listing_)
        co_return;
    listing_ = true;
    QPointer<SettingsScreenModel> self(this);
    // Stays empty when the listing fails. A successful listing without cameras is an empty list
    // instead, and still opens the choice with the automatic row.
    std::optional<QList<SettingsServices::Camera>> listed;
    try {
        listed = co_await services_.listCameras();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logInterface) << "Could not list the webcams:" << error.what();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so another attempt is possible after a failure too.
    listing_ = false;
    if (!listed) {
        if (showErrors)
            Q_EMIT errorRaised(text(TextKey::errorWebcamListFailed));
        co_return;
    }
    // Has to be replaced before the signal, because webcamSubtitle looks up the label in it when
    // QML reads again.
    cameras_ = *listed;
    Q_EMIT settingsChanged();
    if (!showErrors)
        co_return;
    const std::optional<QString>& stored = settings_.state().defaultWebcamId;
    // A stored webcam may be unplugged at the moment, so it counts as found only when its id is in
    // the fresh list.
    const bool found = stored && std::any_of(cameras_.cbegin(), cameras_.cend(),
                                             [&](const auto& camera) { return camera.deviceId == *stored; });
    QVariantList options{QVariantMap{{QStringLiteral("key"), systemKey},
                                     {QStringLiteral("label"), text(TextKey::settingsAutomatic)}}};
    for (const SettingsServices::Camera& camera : cameras_)
        options.append(
            QVariantMap{{QStringLiteral("key"), camera.deviceId}, {QStringLiteral("label"), camera.label}});
    // Passes the rows, the key to mark, and whether a stored webcam is absent. With "b" stored and
    // only "a" listed, the automatic row is marked and the last argument is true; the stored "b"
    // is not changed by this.
    Q_EMIT webcamChoiceReady(options, found ? *stored : systemKey, stored && !found);
}

void SettingsScreenModel::chooseWebcam(const QString& key) {
    if (key == systemKey) {
        store("the preferred webcam", [&] { settings_.setDefaultWebcamId(std::nullopt); });
        return;
    }
    // Only an id from the last listing is stored; any other key is ignored without an error.
    for (const SettingsServices::Camera& camera : cameras_) {
        if (camera.deviceId == key) {
            store("the preferred webcam", [&] { settings_.setDefaultWebcamId(camera.deviceId); });
            return;
        }
    }
}

void SettingsScreenModel::renameDevice(const QString& name) {
    const QString trimmed = name.trimmed();
    if (restarting_ || trimmed.isEmpty())
        return;
    // An unchanged name needs nothing while the server runs. With the server stopped the same name
    // goes on, so that confirming it starts the server.
    if (trimmed == settings_.state().deviceName && services_.serverRunning())
        return;
    // The restart depends on the write: a name that could not be stored is not announced either.
    if (store("the device name", [&] { settings_.setDeviceName(trimmed); }))
        applyIdentityChange(trimmed, std::nullopt);
}

QVariantMap SettingsScreenModel::networkForm() const {
    const SettingsState& s = settings_.state();
    QString group = s.multicastGroup;
    if (s.multicastPort)
        group += QLatin1Char(':') + QString::number(*s.multicastPort);
    return {{QStringLiteral("port"), QString::number(s.port)},
            {QStringLiteral("multicastGroup"), group},
            {QStringLiteral("scanIpRange"), s.scanIpRange.value_or(QString())},
            {QStringLiteral("multicastScan"), s.multicastScan},
            {QStringLiteral("mdnsScan"), s.mdnsScan},
            {QStringLiteral("fullNetScan"), s.fullNetScan}};
}

// Saves field by field: an unusable group or range keeps its stored value and raises an error,
// while the other fields are still stored. The server is restarted only when the state has really
// changed or the server is not running.
void SettingsScreenModel::saveNetworkSettings(const QString& portText, const QString& groupText,
                                              const QString& rangeText, bool multicastScan, bool mdnsScan,
                                              bool fullNetScan) {
    if (restarting_)
        return;
    const NetworkSettingsInput input = readNetworkSettingsInput(portText, groupText, rangeText);
    // Copied before the setters run, so the comparison at the end sees the state as it was.
    const SettingsState before = settings_.state();
    const bool groupUsable = isIpv4MulticastGroup(input.multicastGroup);
    // An empty range is usable and removes the stored one; other text must parse as a range.
    const bool rangeUsable = input.scanIpRange.isEmpty() || parseIpRange(input.scanIpRange).range.has_value();
    const bool stored = store("the network settings", [&] {
        // A text that is no port has already become the default port here, so this field raises no
        // error of its own.
        settings_.setPort(input.port);
        if (groupUsable)
            settings_.setMulticastGroup(input.multicastGroup);
        settings_.setMulticastPort(input.multicastPort);
        settings_.setMulticastScan(multicastScan);
        settings_.setMdnsScan(mdnsScan);
        settings_.setFullNetScan(fullNetScan);
        if (rangeUsable)
            settings_.setScanIpRange(input.scanIpRange.isEmpty() ? std::nullopt
                                                                 : std::optional(input.scanIpRange));
    });
    // One message at most for the typed values: with both wrong, the group is reported and the
    // range is not.
    if (!groupUsable) {
        qCWarning(logInterface) << "Kept the multicast group: the typed one is no IPv4 multicast group";
        Q_EMIT errorRaised(text(TextKey::networkInvalidMulticastGroup));
    } else if (!rangeUsable) {
        Q_EMIT errorRaised(text(TextKey::networkInvalidIpRange));
    }
    // store() has already raised the error for a failed write; the server is then left as it is.
    if (!stored)
        return;
    // Restarting drops every connection and the list of nearby devices: only worth it for a change.
    if (settings_.state() != before || !services_.serverRunning())
        applyIdentityChange(std::nullopt, settings_.state().port);
}

// Restarts the server and multicast under the new name and port. An absent argument means the
// stored value, so a rename passes no port and the network form passes no name.
QCoro::Task<void> SettingsScreenModel::applyIdentityChange(std::optional<QString> deviceName,
                                                           std::optional<int> port) {
    // Set before the first suspension; renameDevice and saveNetworkSettings return at once while
    // it holds, so two restarts cannot overlap.
    restarting_ = true;
    Q_EMIT restartingChanged();
    QPointer<SettingsScreenModel> self(this);
    const QString alias = deviceName.value_or(settings_.state().deviceName);
    const int usedPort = port.value_or(settings_.state().port);
    try {
        // The order matters: multicast restarts after the server has come up, and the scan goes
        // out last. An exception at one step skips the rest and ends in the error below.
        co_await serverRestart_.restartAndAdopt(alias, usedPort);
        if (!self)
            co_return;
        co_await services_.restartMulticast();
        if (!self)
            co_return;
        services_.smartScan(true);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCWarning(logInterface) << "Restarting the server failed:" << error.what();
        Q_EMIT errorRaised(text(TextKey::errorCouldNotRestartServer));
    }
    // Reached after success and after failure alike, so the form can be used again in both cases.
    restarting_ = false;
    Q_EMIT restartingChanged();
}

// Works with the texts as typed, not with the stored settings, so the form need not be saved
// first.
void SettingsScreenModel::updateFirewallRules(const QString& portText, const QString& groupText) {
    if (!firewallBusy_)
        openFirewall(portText, groupText);
}

// Both texts are taken by value: the caller does not wait for the coroutine, and references to its
// arguments could dangle after the suspension.
QCoro::Task<void> SettingsScreenModel::openFirewall(QString portText, QString groupText) {
    firewallBusy_ = true;
    Q_EMIT firewallBusyChanged();
    QPointer<SettingsScreenModel> self(this);
    const std::optional<QString> refused = co_await services_.addFirewallRules(portText, groupText);
    if (!self)
        co_return;
    // A returned text is the reason of the refusal and becomes part of the message; no text means
    // there was none.
    if (refused)
        Q_EMIT errorRaised(text(TextKey::networkFirewallRefused, *refused));
    firewallBusy_ = false;
    Q_EMIT firewallBusyChanged();
}

void SettingsScreenModel::setThemeMode(const QString& mode) {
    const std::optional<ThemeMode> chosen = enumFromName<ThemeMode>(mode);
    // An unknown name is ignored. A mode that could not be stored starts no timer, so the frame
    // keeps its look.
    if (!chosen || !store("the theme mode", [&] { settings_.setThemeMode(*chosen); }))
        return;
    // Only the last of several quick changes sets the frame, from the theme then in effect.
    const int generation = ++themeGeneration_;
    // With changes at 0, 200 and 400 ms, the timers firing at 500 and 700 find a newer generation
    // and do nothing; the one at 900 applies the brightness. Passing this as context drops the
    // call if the model is destroyed first.
    QTimer::singleShot(themeSettleMs, this, [this, generation] {
        if (generation == themeGeneration_)
            services_.applyThemeBrightness();
    });
}

// Goes from light to system to dark and back to light, each step through setThemeMode so that
// storing and the delayed frame update apply here too.
void SettingsScreenModel::cycleThemeMode() {
    switch (settings_.state().themeMode) {
    case ThemeMode::light:
        setThemeMode(QStringLiteral("system"));
        return;
    case ThemeMode::system:
        setThemeMode(QStringLiteral("dark"));
        return;
    case ThemeMode::dark:
        setThemeMode(QStringLiteral("light"));
        return;
    }
}

// Has to run before the dialog's first pick. Picks are stored at once, so cancelling depends on
// this copy, which also remembers that no colour was stored.
void SettingsScreenModel::openAccentDialog() {
    accentBeforeDialog_ = settings_.state().primaryColor;
}

void SettingsScreenModel::pickAccent(const QColor& color) {
    if (!color.isValid())
        return;
    QColor opaque = color;
    // The accent is stored opaque: a half-transparent red is kept as full red.
    opaque.setAlpha(255);
    store("the accent colour", [&] { settings_.setPrimaryColor(opaque); });
}

// Switches between the desktop's accent and a stored one. Turning the dynamic accent off stores
// the default colour, not a custom colour used earlier.
void SettingsScreenModel::toggleDynamicAccent() {
    store("the accent colour", [&] {
        if (settings_.state().primaryColor)
            settings_.setPrimaryColor(std::nullopt);
        else
            settings_.setPrimaryColor(QColor::fromRgba(defaultAccent));
    });
}

// Writes back what openAccentDialog remembered, undoing every pick since; an empty value returns
// to the desktop's accent.
void SettingsScreenModel::cancelAccentDialog() {
    store("the accent colour", [&] { settings_.setPrimaryColor(accentBeforeDialog_); });
}

// Gives six upper-case digits without the hash, FF9800 for example, a form accentFromHex reads
// back.
QString SettingsScreenModel::accentHex(const QColor& color) {
    return color.name(QColor::HexRgb).mid(1).toUpper();
}

// Reads six hex digits, with or without a hash and blanks around them. Anything else gives an
// invalid colour, which pickAccent ignores.
QColor SettingsScreenModel::accentFromHex(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    // Eight digits are taken as alpha first, and the alpha is dropped: "#80FF9800" gives FF9800.
    // The three-digit short form is refused by the length check that follows.
    if (digits.size() == 8)
        digits = digits.mid(2);
    if (digits.size() != 6)
        return {};
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // Six digits fill the lower 24 bits at most, so setting the top byte makes the colour opaque
    // without touching red, green or blue.
    return ok ? QColor::fromRgb(QRgb(0xff000000u | value)) : QColor();
}
