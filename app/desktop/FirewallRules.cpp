/*
 * Asks firewalld over D-Bus to open the program's ports. addFirewallRules works out the ports,
 * finds the zones, then handles zone after zone and port after port, awaiting each call before the
 * next. Every request goes through call, which turns an error reply into a FirewallCallError;
 * addRule swallows the one that means the rule exists, and the rest end the run as a refused
 * result. Rules added before such an error are not taken back.
 */
#include "desktop/FirewallRules.h"

#include "core/ControlCharacters.h"
#include "desktop/Loggers.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

constexpr int defaultPort = 41291;
constexpr int mdnsPort = 5353;
// firewalld may ask the user through polkit; a bound keeps a missing answer from hanging the request.
constexpr int callLimitMs = 60'000;

const QString firewallService = QStringLiteral("org.fedoraproject.FirewallD1");
const QString firewallPath = QStringLiteral("/org/fedoraproject/FirewallD1");
const QString configPath = QStringLiteral("/org/fedoraproject/FirewallD1/config");
const QString zoneInterface = QStringLiteral("org.fedoraproject.FirewallD1.zone");
const QString configInterface = QStringLiteral("org.fedoraproject.FirewallD1.config");
const QString configZoneInterface = QStringLiteral("org.fedoraproject.FirewallD1.config.zone");
const QString getActiveZonesMethod = QStringLiteral("getActiveZones");
const QString getDefaultZoneMethod = QStringLiteral("getDefaultZone");
const QString getZoneByNameMethod = QStringLiteral("getZoneByName");
const QString addPortMethod = QStringLiteral("addPort");

// Spaces around the number are allowed, but the rest must be wholly decimal: " 8443 " gives 8443,
// while "", "0", "0x50" and "65536" give none.
std::optional<int> portNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

// Keeps the D-Bus error's name and text as QStrings beside the what() text, so that alreadyThere
// and refusedBy can read the message as firewalld sent it.
class FirewallCallError : public std::runtime_error {
public:
    FirewallCallError(QString name, QString message)
        : std::runtime_error(message.toStdString())
        , name(std::move(name))
        , message(std::move(message)) {}
    QString name;
    QString message;
};

// The parameters are taken by value because the coroutine may be suspended while its caller's
// temporaries go away; references could be left dangling.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QString path, QString interface, QString method,
                               QList<QVariant> arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(firewallService, path, interface, method);
    message.setArguments(arguments);
    // Lets the service ask the user for permission while the call waits, which is why the time
    // limit has to leave room for a person to answer.
    message.setInteractiveAuthorizationAllowed(true);
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, callLimitMs));
    // A call that has already ended is not waited for, as its finished signal might not come
    // again. A timeout also arrives as an error reply and is thrown below.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw FirewallCallError(reply.errorName(), reply.errorMessage());
    co_return reply;
}

// firewalld answers a rule that is already there with an error whose text starts so.
bool alreadyThere(const FirewallCallError& error) {
    return error.message.startsWith(u"ALREADY_ENABLED");
}

// The reply holds a map from zone name to a second map, from string to string list. A
// QDBusArgument is read strictly in sequence, so each begin needs its matching end, and the inner
// map must be read through before the next zone can be reached.
QStringList activeZones(const QDBusMessage& reply) {
    QStringList zones;
    if (reply.arguments().isEmpty())
        return zones;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QString zone;
        argument.beginMapEntry();
        argument >> zone;
        // The zone's interfaces and sources are not needed: skip the nested map.
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QStringList values;
            argument.beginMapEntry();
            argument >> key >> values;
            argument.endMapEntry();
        }
        argument.endMap();
        argument.endMapEntry();
        zones.append(zone);
    }
    argument.endMap();
    return zones;
}

void logOpened(const QString& zone) {
    qCInfo(logFirewall).noquote() << "Opened the program's ports in the zone"
                                  << withoutControlCharacters(zone, 64);
}

void logNoFirewall() {
    qCInfo(logFirewall) << "No firewalld runs: no firewall rules to add";
}

FirewallResult refusedBy(const FirewallCallError& error) {
    const QString reason = withoutControlCharacters(error.message, 200);
    qCWarning(logFirewall).noquote() << "The firewall refused the program's rules:" << reason;
    return FirewallResult{FirewallResult::Outcome::refused, reason};
}

// The order matters: a bus that is not connected has no interface object to ask. The check only
// looks for the registered name and does not start the service.
bool firewallRuns(QDBusConnection& bus) {
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(firewallService).value();
}

} // namespace

QList<FirewallRules::Port> FirewallRules::portsFor(const QString& portText, const QString& multicastText) {
    const int https = portNumber(portText).value_or(defaultPort);
    int multicast = https;
    const QStringList parts = multicastText.trimmed().split(u':');
    if (parts.size() >= 2)
        multicast = portNumber(parts[1]).value_or(https);
    return {{https, QStringLiteral("tcp")},
            {multicast, QStringLiteral("udp")},
            {mdnsPort, QStringLiteral("udp")}};
}

namespace {

// The runtime call names the zone as an argument; the permanent one does not, because there the
// object path it is sent to stands for the zone.
QVariantList runtimeArguments(const QString& zone, const FirewallRules::Port& port) {
    return {zone, QString::number(port.number), port.protocol, 0};
}

QVariantList permanentArguments(const FirewallRules::Port& port) {
    return {QString::number(port.number), port.protocol};
}

QVariantList zoneArguments(const QString& zone) {
    return {zone};
}

// A call that adds a rule; a rule that is already there counts as added.
QCoro::Task<void> addRule(QDBusConnection bus, QString path, QString interface, QVariantList arguments) {
    // An error other than "already there" is carried out of the handler and thrown again, which
    // stops the remaining ports and zones.
    std::exception_ptr failure;
    try {
        co_await call(bus, path, interface, addPortMethod, arguments);
    } catch (const FirewallCallError& error) {
        if (!alreadyThere(error))
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Adds one rule, for now and for later starts.
QCoro::Task<void> addPort(QDBusConnection bus, QString zone, QString zonePath, FirewallRules::Port port) {
    // Built before the awaits: our compiler cannot keep a braced list inside an await.
    const QVariantList runtime = runtimeArguments(zone, port);
    const QVariantList permanent = permanentArguments(port);
    // The runtime rule comes first, so if it is refused the permanent one is not tried. A rule
    // that exists in one of the two places does not keep the other from being added.
    co_await addRule(bus, firewallPath, zoneInterface, runtime);
    co_await addRule(bus, zonePath, configZoneInterface, permanent);
}

QCoro::Task<QStringList> zonesToOpen(QDBusConnection bus) {
    const QDBusMessage active =
        co_await call(bus, firewallPath, zoneInterface, getActiveZonesMethod, QVariantList());
    QStringList zones = activeZones(active);
    if (zones.isEmpty()) {
        // This method belongs to firewalld's main interface, which has the same name as the
        // service, hence firewallService in the interface's place.
        const QDBusMessage fallback =
            co_await call(bus, firewallPath, firewallService, getDefaultZoneMethod, QVariantList());
        zones.append(fallback.arguments().value(0).toString());
    }
    co_return zones;
}

QCoro::Task<void> openInZone(QDBusConnection bus, QString zone, QList<FirewallRules::Port> ports) {
    const QVariantList arguments = zoneArguments(zone);
    // Permanent rules are added on the zone's own configuration object, so its path is looked up
    // once here and used for each port.
    const QDBusMessage found =
        co_await call(bus, configPath, configInterface, getZoneByNameMethod, arguments);
    const QString zonePath = found.arguments().value(0).value<QDBusObjectPath>().path();
    for (const FirewallRules::Port& port : ports)
        co_await addPort(bus, zone, zonePath, port);
    logOpened(zone);
}

} // namespace

QCoro::Task<FirewallResult> FirewallRules::addFirewallRules(QString portText, QString multicastText) {
    const QList<Port> ports = portsFor(portText, multicastText);
    // A QDBusConnection is a handle to a shared connection, so this copy keeps the coroutine from
    // reading bus_ again after it has been suspended.
    QDBusConnection bus = bus_;
    if (!firewallRuns(bus)) {
        logNoFirewall();
        co_return FirewallResult{};
    }
    try {
        const QStringList zones = co_await zonesToOpen(bus);
        // Only FirewallCallError is turned into a result; an exception of another type passes to
        // the caller.
        for (const QString& zone : zones)
            co_await openInZone(bus, zone, ports);
    } catch (const FirewallCallError& error) {
        co_return refusedBy(error);
    }
    co_return FirewallResult{FirewallResult::Outcome::opened, QString()};
}
