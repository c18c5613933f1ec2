#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "captures/api/ArtifactReceiveHandlers.h"
#include "net/identity/SecurityContext.h"
#include "net/identity/ThisDevice.h"
#include "net/identity/ThisDeviceNotifier.h"
#include "net/identity/TlsIdentity.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairRoutes.h"
#include "session/api/SessionRoutes.h"
#include "startup/ShowRoutes.h"
#include "support/FreePort.h"

#include <QCoroTimer>
#include <QSignalSpy>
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
    EXPECT_EQ(describeThisDevice({}, std::nullopt, fingerprint, std::nullopt).deviceModel, std::nullopt);
}

// The local addresses as the network state would publish them.
class AddressList : public Notifier<QStringList> {
public:
    void set(QStringList addresses) { setState(std::move(addresses)); }
};

// Runs a task to its end from the event loop, also one that never suspends.
template <typename T> void runToEnd(QCoro::Task<T> task) {
    auto later = [](QCoro::Task<T> inner) -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(inner);
        co_return true;
    };
    QCoro::waitFor(later(std::move(task)));
}

TEST(IdentityThisDevice, FollowsTheAddressesAndARealServerStartingAndStopping) {
    const StoredSecurityContext context = QCoro::waitFor(generateSecurityContext());
    const SecurityContextNotifier identity(context);
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    const TlsIdentity tls = TlsIdentity::fromContext(context);
    FixedServerSetup setup(std::pair(tls.certificate, tls.privateKey), QString(), 0);
    TestSessionEngine sessions(favorites, tls.certificate, tls.privateKey);
    ServerNotifier::Dependencies dependencies{.setup = setup};
    dependencies.routeGroups.push_back(
        std::make_unique<DiscoveryRoutes>(DiscoveryRoutes::Options{QStringLiteral("Linux")}));
    dependencies.routeGroups.push_back(std::make_unique<PairRoutes>(&notBuiltRoute));
    dependencies.routeGroups.push_back(std::make_unique<ShowRoutes>(&notBuiltRoute));
    dependencies.routeGroups.push_back(std::make_unique<SessionRoutes>(sessions.engine, favorites));
    // No artifact reaches a receiver here: a request that proves itself would fail with a server error.
    dependencies.routeGroups.push_back(std::make_unique<ArtifactReceiveHandlers>(
        []() -> ArtifactFollowUp& { throw std::logic_error("this server receives no artifacts"); },
        favorites));
    dependencies.bindAddress = QHostAddress::LocalHost;
    ServerNotifier server(std::move(dependencies));
    AddressList network;

    ThisDeviceNotifier thisDevice(
        network, [&network] { return network.state(); }, server, identity,
        DeviceInfo{DeviceType::windows, QStringLiteral("Linux")});
    QSignalSpy changes(&thisDevice, &NotifierBase::changed);
    const auto card = [&](QString ip, int port, QString alias) {
        return Device{ip, port, context.certificateHash, alias, QStringLiteral("Linux"), DeviceType::windows};
    };
    EXPECT_EQ(thisDevice.state(), card(QStringLiteral("-"), -1, QStringLiteral("-")));

    network.set({QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.2")});
    EXPECT_EQ(thisDevice.state(), card(QStringLiteral("192.168.1.20"), -1, QStringLiteral("-")));
    EXPECT_EQ(changes.count(), 1);

    const int port = freePort();
    runToEnd(server.startServer(QStringLiteral("  Desk  "), port));
    ASSERT_TRUE(server.state());
    EXPECT_EQ(thisDevice.state(), card(QStringLiteral("192.168.1.20"), port, QStringLiteral("Desk")));
    EXPECT_EQ(changes.count(), 2);

    // A change of the server that leaves the card as it is publishes nothing.
    server.setPairFingerprint(QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddcc"));
    network.set({QStringLiteral("192.168.1.20")});
    EXPECT_EQ(changes.count(), 2);

    runToEnd(server.stopServer(true));
    EXPECT_EQ(thisDevice.state(), card(QStringLiteral("192.168.1.20"), -1, QStringLiteral("-")));
    EXPECT_EQ(changes.count(), 3);
}

} // namespace
