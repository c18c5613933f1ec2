/*
 * Checks how netlink messages are told apart and how the network state follows them, first on
 * messages built by hand and then on real changes made with the `ip` tool. The hand-built ones go
 * straight into holdsInterfaceChange. The others start a watch or a NetworkInfoNotifier, change
 * the loopback device and poll until the effect shows. Those tests must be in their private
 * network before they watch or change anything, so the fixture enters it in SetUp and skips the
 * test where that fails.
 */
#include "net/network/InterfaceChanges.h"

#include "net/network/NetworkInfoNotifier.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <vector>

namespace {

// Blocks until the tool ends. The arguments are split at single spaces, so no argument may hold
// one. A tool that cannot be started or crashes gives a negative code and so counts as failure
// too.
bool ip(const QString& arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments.split(u' ')) == 0;
}

// One netlink message of `type` with a body of `bodySize` bytes and one attribute of `attribute`.
std::vector<char> message(std::uint16_t type, std::size_t bodySize, std::uint16_t attribute) {
    const std::size_t attributeLength = RTA_LENGTH(4);
    // The size is rounded up to netlink's alignment so that another message can be appended
    // directly. For an 8-byte ifaddrmsg it is 16 + 8 + 8 = 32 bytes, all zero until filled in.
    std::vector<char> data(NLMSG_SPACE(bodySize + RTA_ALIGN(attributeLength)));
    auto* header = reinterpret_cast<nlmsghdr*>(data.data());
    header->nlmsg_len = std::uint32_t(NLMSG_LENGTH(bodySize + RTA_ALIGN(attributeLength)));
    header->nlmsg_type = type;
    auto* added = reinterpret_cast<rtattr*>(static_cast<char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(bodySize));
    added->rta_len = std::uint16_t(attributeLength);
    added->rta_type = attribute;
    return data;
}

TEST(InterfaceChangesTest, TellsChangesOfLinksAndAddressesFromTheWirelessDriversOwnReports) {
    // In the last case a 4-byte body and the 8-byte attribute give 12 bytes of payload, less than
    // the 16 of an ifinfomsg, so its attribute must not be looked for.
    const struct {
        const char* name;
        std::vector<char> data;
        bool change;
    } cases[] = {
        {"an address given", message(RTM_NEWADDR, sizeof(ifaddrmsg), IFA_LOCAL), true},
        {"an address taken", message(RTM_DELADDR, sizeof(ifaddrmsg), IFA_LOCAL), true},
        {"a link changed", message(RTM_NEWLINK, sizeof(ifinfomsg), IFLA_IFNAME), true},
        {"a link removed", message(RTM_DELLINK, sizeof(ifinfomsg), IFLA_IFNAME), true},
        {"a wireless driver's scan", message(RTM_NEWLINK, sizeof(ifinfomsg), IFLA_WIRELESS), false},
        {"a route", message(RTM_NEWROUTE, sizeof(rtmsg), RTA_DST), false},
        {"a link message too short for its header", message(RTM_NEWLINK, 4, IFLA_IFNAME), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InterfaceChanges::holdsInterfaceChange(c.data.data(), c.data.size()), c.change) << c.name;
        // A datagram cut short holds no whole message.
        EXPECT_FALSE(InterfaceChanges::holdsInterfaceChange(c.data.data(), sizeof(nlmsghdr) - 1)) << c.name;
    }
    // A scan report and an address in one datagram: the address counts.
    std::vector<char> both = message(RTM_NEWLINK, sizeof(ifinfomsg), IFLA_WIRELESS);
    const std::vector<char> address = message(RTM_NEWADDR, sizeof(ifaddrmsg), IFA_LOCAL);
    both.insert(both.end(), address.begin(), address.end());
    EXPECT_TRUE(InterfaceChanges::holdsInterfaceChange(both.data(), both.size()));
}

class InterfaceChangesInPrivateNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!enterPrivateNetwork())
            GTEST_SKIP() << "needs root for a network namespace of its own";
    }
};

TEST_F(InterfaceChangesInPrivateNetwork, EveryChangeOfTheSystemsLinksAndAddressesIsTold) {
    QObject context;
    int changes = 0;
    ASSERT_NE(InterfaceChanges::watch(&context, [&] { ++changes; }), nullptr);
    for (const char* command : {"addr add 10.77.0.1/24 dev lo", "addr del 10.77.0.1/24 dev lo",
                                "link set lo down", "link set lo up"}) {
        // One command may bring several reports, so the test asks that the count grows, not by how
        // much.
        const int before = changes;
        ASSERT_TRUE(ip(QString::fromLatin1(command))) << command;
        EXPECT_TRUE(waitUntil([&] { return changes > before; }, 10000)) << command;
    }
}

TEST_F(InterfaceChangesInPrivateNetwork, TheNetworkStateFollowsAnAddressGivenAndTaken) {
    auto sources =
        NetworkInfoNotifier::systemSources([]() -> QCoro::Task<QCborValue> { co_return QCborValue(); });
    NetworkInfoNotifier notifier(std::move(sources));
    notifier.watch();
    // Waits for the first reading, as the check below would pass trivially on a state not yet
    // filled.
    ASSERT_TRUE(waitUntil([&] { return notifier.state().initialized; }, 10000));
    const QString address = QStringLiteral("192.168.77.5");
    EXPECT_FALSE(notifier.state().localIps.contains(address));

    ASSERT_TRUE(ip(QStringLiteral("addr add 192.168.77.5/24 dev lo")));
    EXPECT_TRUE(waitUntil([&] { return notifier.state().localIps.contains(address); }, 10000));
    ASSERT_TRUE(ip(QStringLiteral("addr del 192.168.77.5/24 dev lo")));
    EXPECT_TRUE(waitUntil([&] { return !notifier.state().localIps.contains(address); }, 10000));
}

} // namespace
