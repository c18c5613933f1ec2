/*
 * Runs the real server and the real client against each other on the loopback address, joined by
 * one container as in the program. The port travels from the preferences into the server, the
 * interface address from the runner channel into the device card, and the identity from the
 * security context into both the server's answer and the client's record of certificates. Each is
 * then compared with the value put in at the start.
 */
#include "core/PersistenceService.h"
#include "net/NetTestSupport.h"
#include "net/client/PeerUrls.h"
#include "support/TestSupport.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"
#include "wiring/ThisDeviceProvider.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The providers together: the server started from the settings answers our own client.
TEST(NetProvidersTest, ServerFromSettingsAnswersThePeerClients) {
    const TestIdentity identity = TestIdentity::make();
    QTemporaryDir dir;
    const int port = freePort();

    PreferencesStore preferences = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
    // The server takes its port from the settings, so the free port has to be stored before the
    // container is built on them.
    preferences.setInt(QStringLiteral("port"), port);
    auto persistence =
        std::make_shared<PersistenceService>(std::move(preferences), dir.filePath(QStringLiteral("Records")),
                                             dir.filePath(QStringLiteral("capture-temp")), LocaleControl{});
    const StoredSecurityContext stored = identity.storedContext();
    // The host answers the interface list as the running program's host would.
    MethodChannel runner(QStringLiteral("vistaro/runner"));
    runner.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply reply) {
        reply.success(QCborArray{QCborMap{{QStringLiteral("address"), QStringLiteral("192.168.7.7")},
                                          {QStringLiteral("interfaceName"), QStringLiteral("eth1")},
                                          {QStringLiteral("interfaceIndex"), 3},
                                          {QStringLiteral("prefixLength"), 24},
                                          {QStringLiteral("isUp"), true},
                                          {QStringLiteral("isPreferred"), true}}});
    });
    // Declared after the runner and therefore destroyed before it, while the channel it refers to
    // still exists.
    Container container({runnerChannelOverride(runner),
                         Container::overrideWith(persistenceProvider, persistence),
                         Container::overrideWith(deviceRawInfoProvider,
                                                 std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
                         Container::overrideWith(securityContextProvider,
                                                 std::make_shared<SecurityContextNotifier>(stored))});

    ServerNotifier& server = container.read(serverProvider);
    PeerHttpClients& clients = container.read(peerHttpClientsProvider);
    std::optional<ServerState> started;
    std::optional<PeerReply> reply;
    std::optional<Device> card;
    bool done = false;
    // The captures live in the lambda object and not in the coroutine, so run must stay a named
    // variable for as long as the task is going; a temporary would leave them dangling.
    auto run = [&]() -> QCoro::Task<void> {
        // Suspends once, so the work below starts from the event loop after the task has been
        // handed back.
        co_await QCoro::sleepFor(0ms);
        started = co_await server.startServerFromSettings();
        QCoro::Task<void> refresh = container.read(networkInfoProvider).refresh();
        co_await std::move(refresh);
        // Taken after the server start and the refresh, which supply the port and the address, and
        // before the stop further down.
        card = container.read(thisDeviceProvider).state();
        // The session client: the probe client's limits of two seconds are for a peer on the
        // network, where a loaded machine's handshake with itself may take longer.
        reply = co_await clients.sessionClient.send(
            "GET", apiRouteUrl(ApiRoute::info, QStringLiteral("127.0.0.1"), port));
        co_await server.stopServer(true);
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->port, port);
    // Guards the optional before it is read; the same holds for the started state and the card.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    const QJsonObject info = QJsonDocument::fromJson(reply->body).object();
    EXPECT_EQ(info.value(u"fingerprint").toString(), identity.fingerprint);
    EXPECT_EQ(info.value(u"deviceModel").toString(), QStringLiteral("Linux"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->ip, QStringLiteral("192.168.7.7"));
    EXPECT_EQ(card->port, port);
    EXPECT_EQ(card->fingerprint, identity.fingerprint);
    // The client noted the fingerprint it met during the exchange under host and port, and it is
    // that of the server's identity.
    EXPECT_EQ(container.read(peerCertificatePinsProvider).seenFingerprint(QStringLiteral("127.0.0.1"), port),
              identity.fingerprint);
}

} // namespace
