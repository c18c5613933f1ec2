/*
 * Loads the settings record from the preferences in one pass, then keeps record and preferences in
 * step one field at a time. The constructor passes the result of readState to the Notifier base,
 * so a full record exists before any setter can run. The setters don't reread the preferences:
 * they write the new value, then go through publish, which hands an edited copy of the record to
 * setState. Both ports are range-checked on reading and on setting, so a bad stored number and a
 * bad argument end the same way.
 */
#include "core/SettingsNotifier.h"

#include "core/PreferenceKeys.h"

namespace Keys = PreferenceKeys;

namespace {

// Takes 64 bits so that a stored number is checked before it is narrowed to int: 4294967297 would
// narrow to 1 and pass for a port.
bool isPort(qint64 value) {
    return value >= 1 && value <= 65535;
}

// The cast keeps the low 32 bits, so -1 and 4294967295 both give opaque white. fromRgba keeps the
// alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor colorFromArgb(qint64 argb) {
    return QColor::fromRgba(QRgb(quint32(argb)));
}

// Falls back in two cases: the key is absent, or the stored name matches no value of E. The
// preference itself is left as it is in both.
template <typename E> E readEnum(const PreferencesStore& preferences, const QString& key, E fallback) {
    const std::optional<QString> stored = preferences.getString(key);
    if (!stored)
        return fallback;
    return enumFromName<E>(*stored).value_or(fallback);
}

} // namespace

// The base is initialised before persistence_, so readState must be static and get the parameter;
// the member is not bound yet at that point.
SettingsNotifier::SettingsNotifier(PersistenceService& persistence, QObject* parent)
    : Notifier<SettingsState>(readState(persistence), parent)
    , persistence_(persistence) {}

SettingsState SettingsNotifier::readState(const PersistenceService& persistence) {
    const PreferencesStore& prefs = persistence.preferences();
    SettingsState state;
    // The name, like keepLocalCopies further down, comes from a helper that takes the whole
    // persistence service instead of a plain lookup here.
    state.deviceName = readDeviceAlias(persistence);
    // The default is applied twice: once for an absent key and once for a number out of range. A
    // stored 8080 stays, a stored 70000 becomes 41291.
    const qint64 port = prefs.getInt(Keys::port).value_or(defaultPort);
    state.port = isPort(port) ? int(port) : defaultPort;
    state.multicastScan = prefs.getBool(Keys::multicastScan).value_or(true);
    state.mdnsScan = prefs.getBool(Keys::mdnsScan).value_or(true);
    state.multicastGroup = prefs.getString(Keys::multicastGroup).value_or(QStringLiteral("224.0.0.192"));
    // A stored 0 or 70000 leaves the field empty instead of giving it a number, because empty has
    // a meaning of its own here: use the main port.
    if (const auto multicastPort = prefs.getInt(Keys::multicastPort); multicastPort && isPort(*multicastPort))
        state.multicastPort = int(*multicastPort);
    state.fullNetScan = prefs.getBool(Keys::fullNetScan).value_or(true);
    state.scanIpRange = prefs.getString(Keys::scanIpRange);
    state.themeMode = readEnum(prefs, Keys::themeMode, ThemeMode::system);
    if (const auto argb = prefs.getInt(Keys::primaryColor))
        state.primaryColor = colorFromArgb(*argb);
    // A tag that the locales don't know leaves the field empty, as if none were stored, but the
    // preference is not removed.
    if (const auto tag = prefs.getString(Keys::locale); tag && persistence.locales().knowsTag(*tag))
        state.locale = *tag;
    state.autostart = prefs.getBool(Keys::autostart).value_or(true);
    state.closeToTray = prefs.getBool(Keys::closeToTray).value_or(true);
    state.filePreviews = prefs.getBool(Keys::filePreviews).value_or(true);
    state.gridView = prefs.getBool(Keys::gridView).value_or(true);
    state.defaultWebcamId = prefs.getString(Keys::defaultWebcamId);
    state.highQuality = prefs.getBool(Keys::highQuality).value_or(false);
    state.limitPreviewTo720p = prefs.getBool(Keys::limitPreviewTo720p).value_or(true);
    state.frameRate = readEnum(prefs, Keys::frameRate, WebcamFrameRate::automatic);
    state.previewCodec = readEnum(prefs, Keys::previewCodec, WebcamPreviewCodec::h264);
    state.fullScreen = prefs.getBool(Keys::fullScreen).value_or(false);
    state.keepLocalCopies = readKeepLocalCopies(persistence);
    state.previewMirror = prefs.getBool(Keys::previewMirror).value_or(true);
    state.blockUnpaired = prefs.getBool(Keys::blockUnpaired).value_or(false);
    state.hideUnpaired = prefs.getBool(Keys::hideUnpaired).value_or(false);
    // A bit mask, one bit per device type as setHideDeviceTypes builds it; 0, the default, hides
    // none.
    state.hideDeviceTypes = int(prefs.getInt(Keys::hideDeviceTypes).value_or(0));
    return state;
}

// Builds a new map from the current record on each call, so a map taken earlier doesn't follow
// later changes. The keys are plain strings: renaming one compiles, but a lookup by the old name
// then finds nothing.
QVariantMap SettingsNotifier::values() const {
    const SettingsState& s = state();
    QVariantMap map{
        {QStringLiteral("deviceName"), s.deviceName},
        {QStringLiteral("port"), s.port},
        {QStringLiteral("multicastScan"), s.multicastScan},
        {QStringLiteral("mdnsScan"), s.mdnsScan},
        {QStringLiteral("multicastGroup"), s.multicastGroup},
        {QStringLiteral("fullNetScan"), s.fullNetScan},
        {QStringLiteral("themeMode"), enumName(s.themeMode)},
        {QStringLiteral("autostart"), s.autostart},
        {QStringLiteral("closeToTray"), s.closeToTray},
        {QStringLiteral("filePreviews"), s.filePreviews},
        {QStringLiteral("gridView"), s.gridView},
        {QStringLiteral("highQuality"), s.highQuality},
        {QStringLiteral("limitPreviewTo720p"), s.limitPreviewTo720p},
        {QStringLiteral("frameRate"), enumName(s.frameRate)},
        {QStringLiteral("previewCodec"), enumName(s.previewCodec)},
        {QStringLiteral("fullScreen"), s.fullScreen},
        {QStringLiteral("keepLocalCopies"), s.keepLocalCopies},
        {QStringLiteral("previewMirror"), s.previewMirror},
        {QStringLiteral("blockUnpaired"), s.blockUnpaired},
        {QStringLiteral("hideUnpaired"), s.hideUnpaired},
        {QStringLiteral("hideDeviceTypes"), s.hideDeviceTypes},
    };
    // Optional fields go in only when they hold a value, so a reader can tell unset from set by
    // whether the key is there.
    if (s.multicastPort)
        map.insert(QStringLiteral("multicastPort"), *s.multicastPort);
    if (s.scanIpRange)
        map.insert(QStringLiteral("scanIpRange"), *s.scanIpRange);
    if (s.primaryColor)
        map.insert(QStringLiteral("primaryColor"), *s.primaryColor);
    if (s.locale)
        map.insert(QStringLiteral("locale"), *s.locale);
    if (s.defaultWebcamId)
        map.insert(QStringLiteral("defaultWebcamId"), *s.defaultWebcamId);
    return map;
}

// Publishes a copy of the record as it is now (after the write) with the one change applied, so
// that changes made meanwhile are kept.
template <typename Change> void SettingsNotifier::publish(Change change) {
    // The change runs on a copy, so the current record stays whole until setState replaces it.
    SettingsState next = state();
    change(next);
    setState(std::move(next));
}

// The write comes before the publish, here and in the other setters; the other way round, a failed
// write would leave screens showing a name that was never stored.
void SettingsNotifier::setDeviceName(const QString& name) {
    persistence_.preferences().setString(Keys::alias, name);
    publish([&](SettingsState& s) { s.deviceName = name; });
}

void SettingsNotifier::setPort(int port) {
    // The corrected number is both stored and published, so the record agrees with what the next
    // readState finds.
    const int corrected = isPort(port) ? port : defaultPort;
    persistence_.preferences().setInt(Keys::port, corrected);
    publish([&](SettingsState& s) { s.port = corrected; });
}

void SettingsNotifier::setMulticastScan(bool on) {
    persistence_.preferences().setBool(Keys::multicastScan, on);
    publish([&](SettingsState& s) { s.multicastScan = on; });
}

void SettingsNotifier::setMdnsScan(bool on) {
    persistence_.preferences().setBool(Keys::mdnsScan, on);
    publish([&](SettingsState& s) { s.mdnsScan = on; });
}

// The text is not checked here: whatever is passed gets stored and published.
void SettingsNotifier::setMulticastGroup(const QString& group) {
    persistence_.preferences().setString(Keys::multicastGroup, group);
    publish([&](SettingsState& s) { s.multicastGroup = group; });
}

void SettingsNotifier::setMulticastPort(std::optional<int> port) {
    // Turns a bad port into none, so the removal below and the publish treat both cases alike:
    // 70000 removes the key and empties the field.
    if (port && !isPort(*port))
        port.reset();
    if (port)
        persistence_.preferences().setInt(Keys::multicastPort, *port);
    else
        persistence_.preferences().remove(Keys::multicastPort);
    publish([&](SettingsState& s) { s.multicastPort = port; });
}

void SettingsNotifier::setFullNetScan(bool on) {
    persistence_.preferences().setBool(Keys::fullNetScan, on);
    publish([&](SettingsState& s) { s.fullNetScan = on; });
}

void SettingsNotifier::setScanIpRange(const std::optional<QString>& range) {
    // Only none removes the key. An empty string counts as a value and is written.
    if (range)
        persistence_.preferences().setString(Keys::scanIpRange, *range);
    else
        persistence_.preferences().remove(Keys::scanIpRange);
    publish([&](SettingsState& s) { s.scanIpRange = range; });
}

void SettingsNotifier::setThemeMode(ThemeMode mode) {
    // Stored by name, the form readEnum expects, so the preference doesn't depend on the
    // enumerator's position.
    persistence_.preferences().setString(Keys::themeMode, enumName(mode));
    publish([&](SettingsState& s) { s.themeMode = mode; });
}

void SettingsNotifier::setPrimaryColor(const std::optional<QColor>& color) {
    // rgba() is an unsigned 32-bit number, so the stored value is never negative: opaque red,
    // 0xFFFF0000, is stored as 4294901760.
    if (color)
        persistence_.preferences().setInt(Keys::primaryColor, qint64(color->rgba()));
    else
        persistence_.preferences().remove(Keys::primaryColor);
    // The record holds the colour as stored, so it equals what a later start reads back.
    publish([&](SettingsState& s) {
        // rgba() reduces the colour to RGB with 8 bits per channel. QColor's comparison also looks
        // at the colour model, so an HSV colour kept as given would differ from the one read back.
        s.primaryColor = color ? std::optional<QColor>(colorFromArgb(color->rgba())) : std::nullopt;
    });
}

// The tag is taken by value because the coroutine still needs it after a suspension, when a
// caller's own string could be gone. The notifier must outlive the task, since the steps after
// co_await use its members. If applying the language throws, neither the preference nor the record
// changes.
QCoro::Task<void> SettingsNotifier::setLocale(std::optional<QString> languageTag) {
    const LocaleControl& locales = persistence_.locales();
    if (languageTag) {
        co_await locales.applyGivenLocale(*languageTag);
        persistence_.preferences().setString(Keys::locale, *languageTag);
    } else {
        co_await locales.applyDeviceLocale();
        persistence_.preferences().remove(Keys::locale);
    }
    publish([&](SettingsState& s) { s.locale = languageTag; });
}

void SettingsNotifier::setAutostart(bool on) {
    persistence_.preferences().setBool(Keys::autostart, on);
    publish([&](SettingsState& s) { s.autostart = on; });
}

void SettingsNotifier::setCloseToTray(bool on) {
    persistence_.preferences().setBool(Keys::closeToTray, on);
    publish([&](SettingsState& s) { s.closeToTray = on; });
}

void SettingsNotifier::setFilePreviews(bool on) {
    persistence_.preferences().setBool(Keys::filePreviews, on);
    publish([&](SettingsState& s) { s.filePreviews = on; });
}

void SettingsNotifier::setGridView(bool on) {
    persistence_.preferences().setBool(Keys::gridView, on);
    publish([&](SettingsState& s) { s.gridView = on; });
}

void SettingsNotifier::setDefaultWebcamId(const std::optional<QString>& id) {
    // Removing the key is what makes readState leave the field empty at the next start.
    if (id)
        persistence_.preferences().setString(Keys::defaultWebcamId, *id);
    else
        persistence_.preferences().remove(Keys::defaultWebcamId);
    publish([&](SettingsState& s) { s.defaultWebcamId = id; });
}

void SettingsNotifier::setHighQuality(bool on) {
    persistence_.preferences().setBool(Keys::highQuality, on);
    publish([&](SettingsState& s) { s.highQuality = on; });
}

void SettingsNotifier::setLimitPreviewTo720p(bool on) {
    persistence_.preferences().setBool(Keys::limitPreviewTo720p, on);
    publish([&](SettingsState& s) { s.limitPreviewTo720p = on; });
}

void SettingsNotifier::setFullScreen(bool on) {
    persistence_.preferences().setBool(Keys::fullScreen, on);
    publish([&](SettingsState& s) { s.fullScreen = on; });
}

void SettingsNotifier::setKeepLocalCopies(bool on) {
    persistence_.preferences().setBool(Keys::keepLocalCopies, on);
    publish([&](SettingsState& s) { s.keepLocalCopies = on; });
}

void SettingsNotifier::setPreviewMirror(bool on) {
    persistence_.preferences().setBool(Keys::previewMirror, on);
    publish([&](SettingsState& s) { s.previewMirror = on; });
}

void SettingsNotifier::setBlockUnpaired(bool on) {
    persistence_.preferences().setBool(Keys::blockUnpaired, on);
    publish([&](SettingsState& s) { s.blockUnpaired = on; });
}

void SettingsNotifier::setHideUnpaired(bool on) {
    persistence_.preferences().setBool(Keys::hideUnpaired, on);
    publish([&](SettingsState& s) { s.hideUnpaired = on; });
}

// Replaces the whole set of hidden types and doesn't add to the earlier one. Types with index 0
// and 2 give 1 | 4 = 5, the form that hidesDeviceType tests. A type listed twice sets the same bit
// again, and an empty list stores 0.
void SettingsNotifier::setHideDeviceTypes(const std::vector<DeviceType>& types) {
    int bits = 0;
    for (const DeviceType type : types)
        bits |= 1 << int(type);
    persistence_.preferences().setInt(Keys::hideDeviceTypes, bits);
    publish([&](SettingsState& s) { s.hideDeviceTypes = bits; });
}
