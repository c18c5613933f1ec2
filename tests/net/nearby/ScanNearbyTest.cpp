/*
 * Drives a subnet scanner and a nearby-device list over real HTTPS on loopback addresses, checking
 * which addresses get probed, what ends up listed and how overlapping passes behave. The fixture
 * is itself the request interface handed to the list, so a scan's probes travel from the scanner
 * through the list into the fixture, which records them and passes them on to the real requester.
 * Two peers and the own identity live for the whole suite, while the list, log and clock are new
 * for each test. Time moves only when a test changes the clock, so throttling and heartbeat limits
 * are reached without waiting.
 */
#include "NetTestSupport.h"
#include "net/client/PeerHttpClients.h"
#include "net/http/Router.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/nearby/NearbyScanner.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Another installation listening on one loopback address only (127.0.0.x are all this machine), so
// that several of them share a port the way installations on a subnet do.
struct Peer {
    Peer(const QString& alias, const QString& address, quint16 port)
        : identity(TestIdentity::make(alias)) {
        // The server is given this same Router object before it has any routes; registerRoutes
        // fills it in afterwards through the shared pointer.
        auto router = std::make_shared<Router>();
        server =
            std::make_unique<HttpsServer>(router, serverTlsConfiguration(identity.certificate, identity.key));
        // Has to come before registerRoutes, which is told the port the server really listens on.
        server->listen(QHostAddress(address), port);
        DiscoveryRoutes::Options options;
        options.deviceModel = QStringLiteral("Linux");
        handlers = std::make_unique<DiscoveryRoutes>(options);
        handlers->registerRoutes(*router, ServerStart{alias, identity.fingerprint, server->port()});
    }

    TestIdentity identity;
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<DiscoveryRoutes> handlers;
};

// Fewer probes at once than a real scan: each sets up its own TLS context, and under the sanitizers on
// a busy machine 85 of them can take longer than a probe's 2 s limit.
constexpr int probesAtOnce = 16;

Device device(const QString& ip, const QString& fingerprint, int port) {
    return Device{ip, port, fingerprint, QStringLiteral("Listed"), std::nullopt, DeviceType::unknown};
}

// A paired device as stored. The port may be FavoriteDevice::noServerPort, which stands for a
// device without a known server.
FavoriteDevice favourite(const QString& ip, int port, const QString& fingerprint) {
    FavoriteDevice stored;
    stored.ip = ip;
    stored.port = port;
    stored.fingerprint = fingerprint;
    stored.alias = QStringLiteral("Paired");
    return stored;
}

// This installation's list and scanner over real peer clients, with peers on 127.0.0.2 and 127.0.0.3
// at one port, the own address being 127.0.0.1.
class ScanNearbyTest : public ::testing::Test, public DeviceRequests {
protected:
    // Both peers must share one port, because a scan tries a single port on every address: the
    // second picks a free one and the third reuses what the second bound. Every test uses these
    // peers, so none may stop them; a test that needs a peer to vanish creates its own.
    static void SetUpTestSuite() {
        own = new TestIdentity(TestIdentity::make(QStringLiteral("own")));
        second = new Peer(QStringLiteral("Second"), QStringLiteral("127.0.0.2"), freePort());
        port = second->server->port();
        third = new Peer(QStringLiteral("Third"), QStringLiteral("127.0.0.3"), port);
    }
    static void TearDownTestSuite() {
        delete third;
        delete second;
        delete own;
    }

    ScanNearbyTest()
        : clients(pins, own->certificate, own->key)
        , requester(testRequesterDeps(clients, pins, *own, &log))
        , nearby(nearbyDeps())
        , scanner(nearby, {.addLog = [this](const QString& line) { log.append(line); }}) {
        // The running set is empty again by the time a scan has been awaited, so the last
        // non-empty value is kept here for the test to inspect.
        QObject::connect(&nearby, &NotifierBase::changed, [this] {
            if (!nearby.state().runningIps.isEmpty())
                sawRunning = nearby.state().runningIps;
        });
    }

    // The client's first request sets up much that later ones reuse; under the sanitizers on a busy
    // machine that alone can come close to a probe's 2 s limit.
    void SetUp() override {
        // Asks the requester directly instead of going through the fixture's override, so this
        // warm-up request is not counted in probed.
        const std::optional<QString> anyFingerprint;
        ASSERT_TRUE(
            awaitTask(requester.fetchDeviceInfo(false, QStringLiteral("127.0.0.2"), port, anyFingerprint)));
    }

    // Passes references to the fixture and to context, and lambdas that read log and now through
    // this; the list must not outlive any of them.
    NearbyDevicesNotifier::Dependencies nearbyDeps() {
        return {.requests = *this,
                .context = context,
                .addLog = [this](const QString& line) { log.append(line); },
                .clock = [this] { return now; }};
    }

    // The real requests, recording each info probe and whether a heartbeat and a re-check overlapped.
    QCoro::Task<std::optional<Device>> fetchDeviceInfo(bool announce, QString ip, int port,
                                                       std::optional<QString> fingerprint) override {
        probed.append(ip);
        // Sampled at each probe and never reset, so one moment of overlap is enough to fail the
        // test that checks it.
        overlapped = overlapped || (nearby.heartbeatInFlight() && nearby.recheckInFlight());
        // Runs before the request is sent, so a hook sees the state in which the probe was
        // started.
        if (onProbe)
            onProbe();
        return requester.fetchDeviceInfo(announce, ip, port, fingerprint);
    }
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> fingerprint, QString ip,
                                                 int port) override {
        return requester.sendHello(fingerprint, ip, port);
    }

    QStringList ips() const {
        QStringList result;
        for (const Device& listed : nearby.state().devices)
            result.append(listed.ip);
        result.sort();
        return result;
    }

    static TestIdentity* own;
    static Peer* second;
    static Peer* third;
    static quint16 port;

    // Milliseconds, as the list's clock reports them: adding 19'000 makes everything 19 s older.
    qint64 now = 1'000'000;
    QStringList log;
    QStringList probed;
    bool overlapped = false;
    std::function<void()> onProbe;
    bool tickedDuringRecheck = false;
    QSet<QString> sawRunning;
    // The order of declaration matters from here on: each object is built from earlier ones, and
    // destruction in reverse takes the scanner and the list away before the requester and clients
    // they rely on.
    PeerCertificatePins pins;
    PeerHttpClients clients;
    DiscoveryRequester requester;
    TestNearbyContext context;
    NearbyDevicesNotifier nearby;
    NearbyScanner scanner;
    // Calls a test leaves on the event loop end with its fixture, before what they use.
    QObject testScope;
};

TestIdentity* ScanNearbyTest::own = nullptr;
Peer* ScanNearbyTest::second = nullptr;
Peer* ScanNearbyTest::third = nullptr;
quint16 ScanNearbyTest::port = 0;

TEST_F(ScanNearbyTest, SubnetScanProbesEveryOtherAddressAndListsWhatAnswers) {
    nearby.upsertNearbyDevice(device(QStringLiteral("127.0.0.9"), QStringLiteral("09"), port));
    const QSet<QString> excluded{QStringLiteral("127.0.0.3")};
    awaitTask(scanner.scanInterface(excluded, QStringLiteral("127.0.0.1"), port, probesAtOnce));

    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.9"})) << "the excluded peer is not probed";
    EXPECT_EQ(nearby.state().deviceAt(QStringLiteral("127.0.0.2"))->fingerprint,
              second->identity.fingerprint);
    EXPECT_EQ(probed.size(), 251) << "254 less the own, an excluded and a listed address";
    EXPECT_FALSE(probed.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(probed.contains(QStringLiteral("127.0.0.0")));
    EXPECT_FALSE(probed.contains(QStringLiteral("127.0.0.255")));
    EXPECT_EQ(probed.first(), QStringLiteral("127.0.0.2")) << "in ascending order";
    EXPECT_EQ(sawRunning, QSet<QString>{QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(nearby.state().runningIps.isEmpty());
}

// With all 254 hosts excluded the scan falls back to one probe of the local address, even though
// that is excluded too. The second peer's address is passed as the local one so that this probe
// gets an answer.
TEST_F(ScanNearbyTest, SubnetWithNothingLeftProbesTheLocalAddressItself) {
    QSet<QString> excluded;
    for (int host = 1; host <= 254; ++host)
        excluded.insert(QStringLiteral("127.0.0.%1").arg(host));
    QList<Device> found;
    awaitTask(scanner.scanSubnet(QStringLiteral("127.0.0.2"), port, excluded, std::nullopt,
                                 [&](const Device& device) { found.append(device); }));
    EXPECT_EQ(probed, QStringList{QStringLiteral("127.0.0.2")});
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(nearby.state().devices.isEmpty()) << "scanSubnet hands devices on, it does not list them";
}

TEST_F(ScanNearbyTest, ANewScanOfASubnetCancelsThePreviousOne) {
    bool firstDone = false;
    QList<Device> firstFound;
    // The lambda captures nothing and takes pointers instead: the closure is a temporary that is
    // gone after this statement, while parameters are kept in the coroutine's own frame across the
    // co_await.
    auto first = [](NearbyScanner* scanner, quint16 port, QList<Device>* found,
                    bool* done) -> QCoro::Task<void> {
        const auto note = [found](const Device& device) { found->append(device); };
        co_await scanner->scanSubnet(QStringLiteral("127.0.0.1"), port, QSet<QString>(), 1, note);
        *done = true;
    }(&scanner, port, &firstFound, &firstDone);
    ASSERT_TRUE(waitUntil([&] { return !probed.isEmpty(); }));
    QList<Device> secondFound;
    awaitTask(scanner.scanSubnet(QStringLiteral("127.0.0.1"), port, {}, probesAtOnce,
                                 [&](const Device& device) { secondFound.append(device); }));
    // A cancelled scan still has to finish for whoever awaits it.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(secondFound.size(), 2);
    EXPECT_TRUE(firstFound.isEmpty()) << "the probe in flight when it was cancelled is discarded";
    EXPECT_EQ(probed.size(), 1 + 253) << "the cancelled scan's queue was dropped";
}

TEST_F(ScanNearbyTest, SecondScanOfARunningSubnetDoesNothing) {
    // Not awaited yet: the task runs up to its first suspension, so the address is already marked
    // as running when the next line looks.
    auto first = scanner.scanInterface({}, QStringLiteral("127.0.0.1"), port, 4);
    ASSERT_TRUE(nearby.state().runningIps.contains(QStringLiteral("127.0.0.1")));
    awaitTask(scanner.scanInterface({}, QStringLiteral("127.0.0.1"), port, probesAtOnce));
    EXPECT_LT(probed.size(), 253) << "returned at once";
    awaitTask(std::move(first));
    // 254 hosts less the own address. A second scan that had really run would have pushed the
    // count higher.
    EXPECT_EQ(probed.size(), 253);
    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.3"}));
}

TEST_F(ScanNearbyTest, CustomRanges) {
    nearby.upsertNearbyDevice(device(QStringLiteral("127.0.0.9"), QStringLiteral("09"), port));
    const struct {
        const char* text;
        bool scanned;
        QStringList probed;
        const char* logged = nullptr;
    } cases[] = {
        {" 127.0.0.1 - 127.0.0.4", true, {"127.0.0.1", "127.0.0.2", "127.0.0.3"}},
        {"127.0.0.254-127.0.1.1", true, {"127.0.0.254", "127.0.1.1"}},
        {"127.0.0.9-9", false, {}},
        {"127.0.0.255-255", false, {}},
        {"127.0.0.4-127.0.0.4", false, {}},
        {"127.0.0.0-127.1.0.0",
         false,
         {},
         "[Scan] \"127.0.0.0-127.1.0.0\" is not a valid IP range: it holds 65537 addresses, more than the "
         "65536 a scan covers"},
        {"127.0.0.1-300",
         false,
         {},
         "[Scan] \"127.0.0.1-300\" is not a valid IP range: the end is not an octet from 0 to 255"},
    };
    for (const auto& test : cases) {
        probed.clear();
        log.clear();
        const QSet<QString> excluded{QStringLiteral("127.0.0.4")};
        EXPECT_EQ(awaitTask(scanner.scanCustomRange(excluded, port, QString::fromLatin1(test.text))),
                  test.scanned)
            << test.text;
        probed.sort();
        EXPECT_EQ(probed, test.probed) << test.text;
        // Compares whole log entries, so the expected message has to match in full.
        EXPECT_EQ(log.contains(QString::fromLatin1(test.logged ? test.logged : "")), test.logged != nullptr)
            << test.text << ": " << log.join(" | ").toStdString();
    }
    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.9"}));
}

TEST_F(ScanNearbyTest, FavouritesAreProbedOncePerAddressWithTheirFingerprint) {
    nearby.upsertNearbyDevice(device(QStringLiteral("127.0.0.9"), QStringLiteral("09"), port));
    const QList<FavoriteDevice> favourites{
        // No server known: never dialled, and the next paired device at its address is probed.
        favourite(QStringLiteral("127.0.0.2"), FavoriteDevice::noServerPort,
                  QStringLiteral("44").repeated(20)),
        favourite(QStringLiteral("127.0.0.4"), FavoriteDevice::noServerPort,
                  QStringLiteral("45").repeated(20)),
        favourite(QStringLiteral("127.0.0.2"), port, second->identity.fingerprint),
        favourite(QStringLiteral("127.0.0.2"), port, QStringLiteral("22").repeated(20)), // same address
        favourite(QStringLiteral("127.0.0.3"), port, QStringLiteral("33").repeated(20)), // not this peer
        favourite(QStringLiteral("127.0.0.9"), port, QStringLiteral("09")),              // listed
    };
    awaitTask(scanner.probeFavoriteDevices(favourites));
    probed.sort();
    EXPECT_EQ(probed, (QStringList{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.9"}));
}

TEST_F(ScanNearbyTest, RecheckRemovesVanishedDevicesAndIsThrottled) {
    Peer leaving(QStringLiteral("Leaving"), QStringLiteral("127.0.0.4"), port);
    awaitTask(scanner.scanCustomRange({}, port, QStringLiteral("127.0.0.2-4")));
    nearby.upsertNearbyDevice(device(QStringLiteral("127.0.0.5"), QStringLiteral("55"), port));
    ASSERT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
    context.busy.insert(QStringLiteral("55")); // in a webcam session: never checked

    // The entry stays listed until a check fails; a single failed probe in the re-check removes
    // it.
    leaving.server->close();
    probed.clear();
    awaitTask(nearby.refreshKnownDevices());
    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.5"}));
    // Four listed devices less the busy one, which also stays listed although nothing answers at
    // its address.
    EXPECT_EQ(probed.size(), 3);

    // Within 20 s only a forced re-check probes again; two at once share one pass.
    now += 19'000;
    probed.clear();
    awaitTask(nearby.refreshKnownDevices());
    EXPECT_TRUE(probed.isEmpty());
    auto a = nearby.refreshKnownDevices(true);
    auto b = nearby.refreshKnownDevices(true);
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    EXPECT_EQ(probed.size(), 2);
    // The forced pass is now exactly 20 s old, which is enough for an unforced re-check to probe
    // again.
    now += 20'000;
    awaitTask(nearby.refreshKnownDevices());
    EXPECT_EQ(probed.size(), 4);
}

TEST_F(ScanNearbyTest, RecheckAndHeartbeatNeverRunTogether) {
    awaitTask(scanner.scanCustomRange({}, port, QStringLiteral("127.0.0.2-3")));
    now += 30'000; // both due for a heartbeat check
    probed.clear();
    nearby.runHeartbeats();
    ASSERT_TRUE(nearby.heartbeatInFlight());
    // A re-check's probe can be answered within one wait's poll, so the tick comes from the event loop
    // while a probe of the re-check is on its way.
    onProbe = [this] {
        // Probes belonging to the heartbeat reach this hook too and are ignored.
        if (!nearby.recheckInFlight())
            return;
        QTimer::singleShot(0, &testScope, [this] {
            // The re-check may have ended before the timer fires; a tick at that point would prove
            // nothing, so it is not counted.
            if (!nearby.recheckInFlight())
                return;
            tickedDuringRecheck = true;
            nearby.runHeartbeats(); // a tick during the re-check starts nothing
        });
    };
    awaitTask(nearby.refreshKnownDevices(true));
    // Without this the test could pass with no tick ever having hit a running re-check.
    EXPECT_TRUE(tickedDuringRecheck);
    ASSERT_TRUE(waitUntil([&] { return !nearby.heartbeatInFlight(); }));
    EXPECT_EQ(probed.size(), 4) << "the heartbeat's two checks, then the re-check's two";
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ips(), (QStringList{"127.0.0.2", "127.0.0.3"}));
}

} // namespace
