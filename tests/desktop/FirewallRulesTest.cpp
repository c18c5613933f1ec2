/*
 * Checks how the program's ports are worked out from two settings texts and how they are opened
 * through firewalld's D-Bus interface, without needing a real firewall. A private bus carries a
 * small imitation of the service: three objects at firewalld's paths, whose adaptors turn calls
 * into text rules. A call goes from the client connection to an adaptor, through its root object
 * into one shared list, and a refusal travels back as a D-Bus error. The tests compare that list
 * with the expected rules, order included.
 */
#include "desktop/FirewallRules.h"

#include "support/LoggerLines.h"
#include "support/PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

using ZoneDetails = QMap<QString, QStringList>;
using ActiveZones = QMap<QString, ZoneDetails>;

namespace {

// A small firewalld: the zone "home" is active; every rule added is noted as "runtime|zone|port|protocol"
// or "permanent|zone|port|protocol"; a rule already there is refused as firewalld does, and a refusing
// firewall answers every change with an authorization error.
struct FakeFirewall {
    // Kept in order of arrival. The whole text identifies a rule, so the runtime and the permanent
    // form of one port are two separate rules.
    QStringList rules;
    bool refusing = false;

    // The answer to an addition; empty for success.
    QString add(const QString& rule) {
        // Asked before the duplicate check, so a refusing firewall never answers that a rule is
        // already there.
        if (refusing)
            return QStringLiteral("NOT_AUTHORIZED: org.fedoraproject.FirewallD1.config");
        if (rules.contains(rule))
            return QStringLiteral("ALREADY_ENABLED: ") + rule;
        rules.append(rule);
        return QString();
    }
};

// The object of a path; calls through its interfaces carry their D-Bus context here.
class FirewallRoot : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit FirewallRoot(FakeFirewall& firewall)
        : firewall(firewall) {}
    // Shared by reference between the root objects, so that runtime and permanent rules land in
    // the same list. The firewall must outlive them.
    FakeFirewall& firewall;

    // Answers the call under way as the firewall decides.
    void add(const QStringList& rule) {
        const QString error = firewall.add(rule.join(u'|'));
        // The error takes the place of the slot's normal reply. It can only be sent while a D-Bus
        // call to this object is being handled.
        if (!error.isEmpty())
            sendErrorReply(QStringLiteral("org.fedoraproject.FirewallD1.Exception"), error);
    }
};

// An interface that adds rules through its object.
class RuleInterface : public QDBusAbstractAdaptor {
public:
    explicit RuleInterface(FirewallRoot* root)
        : QDBusAbstractAdaptor(root)
        , root_(root) {}

protected:
    // Not a slot, so it does not appear as a method on the bus.
    void add(const QStringList& rule) { root_->add(rule); }

private:
    FirewallRoot* root_;
};

class MainInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1")
public:
    explicit MainInterface(QObject* parent)
        : QDBusAbstractAdaptor(parent) {}
public Q_SLOTS:
    // Differs from the active zone on purpose of the comparison: rules put into the default zone
    // would read "public" and not match the expected "home".
    QString getDefaultZone() { return QStringLiteral("public"); }
};

class ZoneInterface : public RuleInterface {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1.zone")
public:
    using RuleInterface::RuleInterface;
public Q_SLOTS:
    ActiveZones getActiveZones() {
        return {{QStringLiteral("home"), {{QStringLiteral("interfaces"), {"eth0"}}}}};
    }
    // The unnamed last argument is there because a call must match the full signature; its value
    // is ignored. After a refusal the returned zone is not sent, as the error has already answered
    // the call.
    QString addPort(const QString& zone, const QString& port, const QString& protocol, int) {
        add({"runtime", zone, port, protocol});
        return zone;
    }
};

class ConfigInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1.config")
public:
    explicit ConfigInterface(QObject* parent)
        : QDBusAbstractAdaptor(parent) {}
public Q_SLOTS:
    // Only "home" leads to the path where the test registers a zone object. Another name gets the
    // path ending in 0, where no object is registered.
    QDBusObjectPath getZoneByName(const QString& zone) {
        return QDBusObjectPath(QStringLiteral("/org/fedoraproject/FirewallD1/config/zone/") +
                               (zone == u"home" ? QStringLiteral("1") : QStringLiteral("0")));
    }
};

class ConfigZoneInterface : public RuleInterface {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1.config.zone")
public:
    using RuleInterface::RuleInterface;
public Q_SLOTS:
    // The call names no zone, since the object path has already selected it, so "home" is fixed
    // here.
    void addPort(const QString& port, const QString& protocol) { add({"permanent", "home", port, protocol}); }
};

using Port = FirewallRules::Port;

// The two texts are judged separately. The first gives the TCP port, with spaces trimmed, and
// falls back to 41291 when it is not a decimal number in the port range. The UDP port is the one
// after the colon in the second text; if that is missing or invalid, the TCP port is used. So
// "letters" with ":5000" gives 41291 and 5000, while "41300" with ":abc" gives 41300 twice. UDP
// 5353 is expected in each case.
TEST(FirewallRules, TheRulesAreTheProgramsPortsFromTheSettingsTexts) {
    const struct {
        QString port;
        QString multicast;
        int tcp;
        int udp;
    } cases[] = {
        {"41300", "224.0.0.167", 41300, 41300},       {" 5000 ", "224.0.0.167:6000", 5000, 6000},
        {"0", "224.0.0.167", 41291, 41291},           {"70000", "", 41291, 41291},
        {"letters", "224.0.0.167:5000", 41291, 5000}, {"41300", "224.0.0.167:0", 41300, 41300},
        {"41300", "224.0.0.167:abc", 41300, 41300},   {"0x50", "224.0.0.167:-4", 41291, 41291},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FirewallRules::portsFor(test.port, test.multicast),
                  (QList<Port>{{test.tcp, "tcp"}, {test.udp, "udp"}, {5353, "udp"}}))
            << test.port.toStdString() << " " << test.multicast.toStdString();
}

// Nobody owns firewalld's name on this private bus, and that must be told apart from a firewall
// that refuses.
TEST(FirewallRules, WithoutFirewalldNothingIsChanged) {
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FirewallRules rules(bus.connect(QStringLiteral("client")));
    const FirewallResult result = awaitTask(rules.addFirewallRules(QStringLiteral("41291"), QString()));
    EXPECT_EQ(result.outcome, FirewallResult::Outcome::noFirewall);
}

TEST(FirewallRules, OnlyTheProgramsPortsAreOpenedInTheActiveZoneOnceAndARefusalIsReported) {
    // Without these registrations QtDBus cannot marshal the nested map that getActiveZones
    // returns.
    qDBusRegisterMetaType<ZoneDetails>();
    qDBusRegisterMetaType<ActiveZones>();
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FakeFirewall firewall;
    FirewallRoot root(firewall), config(firewall), zone(firewall);
    // Each adaptor is a child of the root it is given, which exposes it on the bus and deletes it.
    new MainInterface(&root);
    new ZoneInterface(&root);
    new ConfigInterface(&config);
    new ConfigZoneInterface(&zone);
    QDBusConnection service = bus.connect(QStringLiteral("firewalld"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/fedoraproject/FirewallD1"), &root,
                                       QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/fedoraproject/FirewallD1/config"), &config,
                                       QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/fedoraproject/FirewallD1/config/zone/1"), &zone,
                                       QDBusConnection::ExportAdaptors));
    // The name is claimed last, so a client that finds the service also finds its objects in
    // place.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.fedoraproject.FirewallD1")));

    FirewallRules rules(bus.connect(QStringLiteral("client")));
    // For each port the runtime rule comes before the permanent one.
    const QStringList expected{"runtime|home|41300|tcp", "permanent|home|41300|tcp",
                               "runtime|home|6000|udp",  "permanent|home|6000|udp",
                               "runtime|home|5353|udp",  "permanent|home|5353|udp"};
    // A second run finds every rule there and changes nothing.
    for (int run = 0; run < 2; ++run) {
        const FirewallResult result =
            awaitTask(rules.addFirewallRules(QStringLiteral("41300"), QStringLiteral("224.0.0.167:6000")));
        // In the second run each addition is answered with ALREADY_ENABLED, which has to count as
        // success.
        EXPECT_EQ(result.outcome, FirewallResult::Outcome::opened) << result.reason.toStdString();
        EXPECT_EQ(firewall.rules, expected);
    }

    firewall.rules.clear();
    firewall.refusing = true;
    LoggerLines warnings("FirewallHelper", QtWarningMsg);
    const FirewallResult refused = awaitTask(rules.addFirewallRules(QStringLiteral("41300"), QString()));
    EXPECT_EQ(refused.outcome, FirewallResult::Outcome::refused);
    EXPECT_TRUE(refused.reason.startsWith(QStringLiteral("NOT_AUTHORIZED"))) << refused.reason.toStdString();
    // One warning covers the whole request, although it asks for several ports.
    EXPECT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(firewall.rules.isEmpty());
}

} // namespace

#include "FirewallRulesTest.moc"
