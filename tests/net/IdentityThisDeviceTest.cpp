/*
 * Checks how the entry for this installation is put together from its local addresses, the running
 * server if there is one, its fingerprint and its model. A table compares the whole Device for
 * each case.
 */
#include "net/identity/ThisDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(IdentityThisDevice, DescribesThisInstallationFromAddressServerAndIdentity) {
    const QString fingerprint = QStringLiteral("00112233445566778899aabbccddeeff00112233");
    const QString model = QStringLiteral("Linux");
    struct Case {
        const char* name;
        QStringList localIps;
        std::optional<RunningServerInfo> server;
        QString ip;
        int port;
        QString alias;
    };
    // Address and server count separately: the first local address or "-" gives the ip, and the
    // server gives port and alias, or -1 and "-". A running server without an address therefore
    // still shows port 50000.
    const Case cases[] = {
        {"stopped, offline", {}, std::nullopt, QStringLiteral("-"), -1, QStringLiteral("-")},
        {"stopped, one address",
         {QStringLiteral("192.168.1.20")},
         std::nullopt,
         QStringLiteral("192.168.1.20"),
         -1,
         QStringLiteral("-")},
        {"running, several addresses",
         {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")},
         RunningServerInfo{41291, QStringLiteral("Study PC")},
         QStringLiteral("10.0.0.5"),
         41291,
         QStringLiteral("Study PC")},
        {"running, offline",
         {},
         RunningServerInfo{50000, QStringLiteral("A")},
         QStringLiteral("-"),
         50000,
         QStringLiteral("A")},
    };
    for (const Case& c : cases) {
        const Device device = describeThisDevice(c.localIps, c.server, fingerprint, model);
        EXPECT_EQ(device, (Device{c.ip, c.port, fingerprint, c.alias, model, DeviceType::windows})) << c.name;
    }
    // A missing model stays empty and does not become "-".
    EXPECT_EQ(describeThisDevice({}, std::nullopt, fingerprint, std::nullopt).deviceModel, std::nullopt);
}

} // namespace
