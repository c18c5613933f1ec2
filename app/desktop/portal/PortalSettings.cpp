/*
 * Reads the desktop's accent colour and colour scheme from the settings portal over D-Bus, without
 * blocking the event loop. A public read goes through read(), which picks the portal method, to
 * callRead(), which makes one call and unwraps the reply; a static decoder then checks type and
 * range. Failures travel as empty optionals, not exceptions, and the D-Bus error name is kept just
 * long enough to choose the fallback method.
 */
#include "desktop/portal/PortalSettings.h"

#include "desktop/Loggers.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

// A portal that does not answer by then is taken as absent: the start-up waits for this read.
constexpr int callLimitMs = 2000;

// On success the error name is empty; on failure the value is empty and the name tells an unknown
// method from other errors.
struct ReadResult {
    std::optional<QVariant> value;
    QString errorName;
};

// The parameters are taken by value because the coroutine's frame must own them while it is
// suspended.
QCoro::Task<ReadResult> callRead(QDBusConnection bus, QString method, QString key) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        PortalSettings::serviceName, PortalSettings::objectPath, PortalSettings::interfaceName, method);
    message.setArguments({PortalSettings::appearanceNamespace, key});
    // A desktop runs its portal from the session's start; starting one here would hold up the start-up.
    message.setAutoStartService(false);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, callLimitMs));
    // A call that has already ended is read at once, without suspending.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(logDynamicColor).noquote() << method << key << "-" << reply.errorName();
        co_return ReadResult{std::nullopt, reply.errorName()};
    }
    // Read wraps the value in one more variant than ReadOne does.
    QVariant value = reply.arguments().first();
    // Peels layer after layer, so the callers get the bare value whichever method answered.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    co_return ReadResult{value, QString()};
}

std::optional<double> unitValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too; 0 and 1 themselves pass.
    if (!ok || !(number >= 0.0 && number <= 1.0))
        return std::nullopt;
    return number;
}

} // namespace

const QString PortalSettings::serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalSettings::objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalSettings::interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
const QString PortalSettings::appearanceNamespace = QStringLiteral("org.freedesktop.appearance");

// A failure other than an unknown method ends here, so a silent portal costs one 2000 ms limit and
// not two. The coroutine uses bus_ after suspending, so the object must outlive the task.
QCoro::Task<std::optional<QVariant>> PortalSettings::read(QString key) {
    const ReadResult current = co_await callRead(bus_, QStringLiteral("ReadOne"), key);
    // Only a portal older than ReadOne is asked again, the older way.
    if (current.errorName != u"org.freedesktop.DBus.Error.UnknownMethod")
        co_return current.value;
    co_return (co_await callRead(bus_, QStringLiteral("Read"), key)).value;
}

QCoro::Task<std::optional<QColor>> PortalSettings::accentColor() {
    const std::optional<QVariant> value = co_await read(QStringLiteral("accent-color"));
    co_return value ? accentColorOf(*value) : std::nullopt;
}

QCoro::Task<std::optional<Brightness>> PortalSettings::colorScheme() {
    const std::optional<QVariant> value = co_await read(QStringLiteral("color-scheme"));
    co_return value ? colorSchemeOf(*value) : std::nullopt;
}

// A D-Bus structure arrives as a QDBusArgument still to be unpacked. For example (1.0, 0.5, 0.0)
// gives #ff8000, while (0.5, 0.5, 1.5) gives nothing, because one bad channel discards the whole
// colour.
std::optional<QColor> PortalSettings::accentColorOf(const QVariant& value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Checked before unpacking, since the reads below are right only for a structure of three
    // doubles.
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    double red = -1;
    double green = -1;
    double blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    const std::optional<double> r = unitValue(red);
    const std::optional<double> g = unitValue(green);
    const std::optional<double> b = unitValue(blue);
    if (!r || !g || !b)
        return std::nullopt;
    return QColor::fromRgbF(float(*r), float(*g), float(*b));
}

// The type must match exactly: an unsigned 1 gives dark, but a signed 1 gives nothing.
std::optional<Brightness> PortalSettings::colorSchemeOf(const QVariant& value) {
    if (value.userType() != QMetaType::UInt)
        return std::nullopt;
    switch (value.toUInt()) {
    case 1:
        return Brightness::dark;
    case 2:
        return Brightness::light;
    default:
        return std::nullopt;
    }
}

QCoro::Task<std::optional<DynamicPalette>> loadDynamicPalette(QDBusConnection bus) {
    // No desktop here hands out a whole tonal palette, only an accent colour.
    qCInfo(logDynamicColor).noquote() << "dynamic_color: Failed to obtain core palette.";
    // The temporary lives until the end of this full expression, so it outlasts the suspended read
    // that uses it.
    const std::optional<QColor> accent = co_await PortalSettings(std::move(bus)).accentColor();
    if (accent) {
        qCInfo(logDynamicColor).noquote() << "dynamic_color: Accent color detected.";
        co_return DynamicPalette{*accent};
    }
    qCInfo(logDynamicColor).noquote() << "dynamic_color: Failed to obtain accent color.";
    co_return std::nullopt;
}
