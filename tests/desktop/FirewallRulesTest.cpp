#include "desktop/FirewallRules.h"

#include "support/PrivateBus.h"

#include <gtest/gtest.h>

namespace {

using Port = FirewallRules::Port;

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

TEST(FirewallRules, WithoutFirewalldNothingIsChanged) {
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon for a private bus";
    FirewallRules rules(bus.connect(QStringLiteral("client")));
    const FirewallResult result = awaitTask(rules.addFirewallRules(QStringLiteral("41291"), QString()));
    EXPECT_EQ(result.outcome, FirewallResult::Outcome::noFirewall);
}

} // namespace
