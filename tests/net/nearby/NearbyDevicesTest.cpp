#include "NetTestSupport.h"
#include "net/client/PeerHttpClients.h"
#include "net/http/Router.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString localhost = QStringLiteral("127.0.0.1");

// Another installation on 127.0.0.1: the real discovery routes with its own certificate.
struct Peer {
    explicit Peer(const QString& alias)
        : identity(TestIdentity::make(alias)) {
        DiscoveryRoutes::Options options;
        options.deviceModel = QStringLiteral("Linux");
        options.upsertNearbyDevice = [this](const Device&) { ++hellos; };
        handlers = std::make_unique<DiscoveryRoutes>(options);
        auto router = std::make_shared<Router>();
        handlers->registerRoutes(*router, ServerStart{alias, identity.fingerprint, 0});
        server = bindHttpsServer(0, router, serverTlsConfiguration(identity.certificate, identity.key));
    }
    int port() const { return server->port(); }
    Device device(const QString& alias) const {
        return Device{localhost,          port(), identity.fingerprint, alias, QStringLiteral("Linux"),
                      DeviceType::windows};
    }

    TestIdentity identity;
    std::unique_ptr<DiscoveryRoutes> handlers;
    std::unique_ptr<HttpsServer> server;
    int hellos = 0;
};

// This installation's side: real peer clients, the requester and the list, on a clock the test moves.
class NearbyDevicesTest : public ::testing::Test, public DeviceRequests {
protected:
    static void SetUpTestSuite() { own = new TestIdentity(TestIdentity::make(QStringLiteral("own"))); }
    static void TearDownTestSuite() { delete own; }

    NearbyDevicesTest()
        : clients(pins, own->certificate, own->key)
        , requester(testRequesterDeps(clients, pins, *own, &log))
        , nearby(nearbyDeps()) {
        QObject::connect(&nearby, &NotifierBase::changed, [this] { ++published; });
    }

    NearbyDevicesNotifier::Dependencies nearbyDeps() {
        return {.requests = *this,
                .context = context,
                .addLog = [this](const QString& line) { log.append(line); },
                .clock = [this] { return now; }};
    }

    // The real requests, counting the info probes.
    QCoro::Task<std::optional<Device>> fetchDeviceInfo(bool announce, QString ip, int port,
                                                       std::optional<QString> fingerprint) override {
        ++probes;
        return requester.fetchDeviceInfo(announce, ip, port, fingerprint);
    }
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> fingerprint, QString ip,
                                                 int port) override {
        return requester.sendHello(fingerprint, ip, port);
    }

    // Runs one heartbeat pass to its end.
    void heartbeat() {
        nearby.runHeartbeats();
        ASSERT_TRUE(waitUntil([&] { return !nearby.heartbeatInFlight(); }, 10000));
    }

    QStringList ips() const {
        QStringList result;
        for (const Device& device : nearby.state().devices)
            result.append(device.ip);
        return result;
    }

    static TestIdentity* own;
    qint64 now = 1'000'000;
    QStringList log;
    int published = 0;
    int probes = 0;
    PeerCertificatePins pins;
    PeerHttpClients clients;
    DiscoveryRequester requester;
    TestNearbyContext context;
    NearbyDevicesNotifier nearby;
};

TestIdentity* NearbyDevicesTest::own = nullptr;

Device device(const QString& ip, const QString& fingerprint, const QString& alias, int port = 41291) {
    return Device{ip, port, fingerprint, alias, std::nullopt, DeviceType::unknown};
}

TEST_F(NearbyDevicesTest, UpsertAddsRefreshesMovesAndReplacesEntries) {
    struct Step {
        Device device;
        QStringList ips;
        QString logLine; // empty: nothing logged or published
    };
    const std::vector<Step> steps{
        {device("10.0.0.1", "aa", "A"), {"10.0.0.1"}, "[TCP] Discovered A, 10.0.0.1"},
        {device("10.0.0.2", "bb", "B"), {"10.0.0.1", "10.0.0.2"}, "[TCP] Discovered B, 10.0.0.2"},
        {device("10.0.0.1", "aa", "A"), {"10.0.0.1", "10.0.0.2"}, ""},
        {device("10.0.0.1", "AA", "A2"), {"10.0.0.1", "10.0.0.2"}, "[TCP] Updated A2, 10.0.0.1"},
        {device("10.0.0.3", "aa", "A3"), {"10.0.0.2", "10.0.0.3"}, "[TCP] Updated A3, 10.0.0.1 => 10.0.0.3"},
        {device("10.0.0.2", "cc", "C"), {"10.0.0.2", "10.0.0.3"}, "[TCP] Discovered C, 10.0.0.2"},
    };
    for (const Step& step : steps) {
        const int before = published;
        log.clear();
        nearby.upsertNearbyDevice(step.device);
        EXPECT_EQ(ips(), step.ips) << step.device.alias.toStdString();
        EXPECT_EQ(log, step.logLine.isEmpty() ? QStringList{} : QStringList{step.logLine});
        EXPECT_EQ(published - before, step.logLine.isEmpty() ? 0 : 1);
    }
    EXPECT_EQ(nearby.state().devices.first().fingerprint, QStringLiteral("cc"));
    EXPECT_EQ(nearby.findDeviceByFingerprint(QStringLiteral("AA"))->ip, QStringLiteral("10.0.0.3"));
    EXPECT_FALSE(nearby.findDeviceByFingerprint(QString()));
}

// Whoever says hello is listed, so the list is bounded: a newcomer to a full list takes the place of
// the device heard from least recently that ranks no higher than itself (an unpaired one, then a
// paired one); a device in a webcam session is never displaced, and a newcomer that may displace
// nobody is not listed at all.
TEST_F(NearbyDevicesTest, AFullListKeepsPairedAndBusyDevicesFirst) {
    constexpr int full = NearbyDevicesNotifier::maxListedDevices;
    const auto listed = [&](int i) {
        return device(QStringLiteral("10.0.1.%1").arg(i), QStringLiteral("f%1").arg(i), QStringLiteral("D"));
    };
    // f0 is the oldest and in a session, f1 paired, the rest unpaired; each heard from a second later.
    context.busy = {QStringLiteral("f0")};
    context.paired = {QStringLiteral("f1")};
    for (int i = 0; i < full; ++i) {
        nearby.upsertNearbyDevice(listed(i));
        now += 1000;
    }
    nearby.upsertNearbyDevice(listed(2)); // heard from again: now the most recent
    now += 1000;
    ASSERT_EQ(nearby.state().devices.size(), full);

    struct Step {
        const char* what;
        Device newcomer;
        bool paired;
        std::optional<QString> displaced; // the fingerprint that gave its place; none: not listed
    };
    const std::vector<Step> steps{
        {"an unpaired newcomer displaces the oldest unpaired device", device("10.0.2.1", "n1", "N1"), false,
         QStringLiteral("f3")},
        {"and the next the one after it", device("10.0.2.2", "n2", "N2"), false, QStringLiteral("f4")},
        {"a paired newcomer displaces an unpaired device first", device("10.0.2.3", "p1", "P1"), true,
         QStringLiteral("f5")},
    };
    for (const Step& step : steps) {
        if (step.paired)
            context.paired.insert(step.newcomer.fingerprint);
        nearby.upsertNearbyDevice(step.newcomer);
        now += 1000;
        EXPECT_EQ(nearby.state().devices.size(), full) << step.what;
        EXPECT_EQ(nearby.state().devices.last(), step.newcomer) << step.what;
        EXPECT_FALSE(nearby.findDeviceByFingerprint(*step.displaced)) << step.what;
        EXPECT_FALSE(nearby.presenceOf(*step.displaced)) << step.what;
    }
    EXPECT_TRUE(nearby.findDeviceByFingerprint(QStringLiteral("f0")));
    EXPECT_TRUE(nearby.findDeviceByFingerprint(QStringLiteral("f1")));
    EXPECT_TRUE(nearby.findDeviceByFingerprint(QStringLiteral("f2")));

    // Once every device is paired or in a session, an unpaired newcomer is not listed, and a paired
    // one displaces the paired device heard from least recently, never the one in a session.
    for (const Device& d : nearby.state().devices)
        context.paired.insert(d.fingerprint);
    const int before = published;
    nearby.upsertNearbyDevice(device("10.0.2.4", "u1", "U1"));
    EXPECT_EQ(published, before);
    EXPECT_FALSE(nearby.findDeviceByFingerprint(QStringLiteral("u1")));
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("u1")));
    context.paired.insert(QStringLiteral("p2"));
    nearby.upsertNearbyDevice(device("10.0.2.5", "p2", "P2"));
    EXPECT_TRUE(nearby.findDeviceByFingerprint(QStringLiteral("p2")));
    EXPECT_FALSE(nearby.findDeviceByFingerprint(QStringLiteral("f1")));
    EXPECT_TRUE(nearby.findDeviceByFingerprint(QStringLiteral("f0")));
    EXPECT_EQ(nearby.state().devices.size(), full);

    // A listed device that comes back under its own address is refreshed, not refused.
    nearby.upsertNearbyDevice(device("10.0.1.2", "f2", "Renamed"));
    EXPECT_EQ(nearby.findDeviceByFingerprint(QStringLiteral("f2"))->alias, QStringLiteral("Renamed"));
}

// Sightings of devices that are not listed are kept for a bounded number of fingerprints.
TEST_F(NearbyDevicesTest, SightingsOfUnlistedDevicesAreBounded) {
    constexpr int room = NearbyDevicesNotifier::maxListedDevices + NearbyDevicesNotifier::maxUnlistedPresence;
    for (int i = 0; i < room + 10; ++i)
        nearby.markPassivePresence(QStringLiteral("s%1").arg(i), PresenceSource::udp);
    EXPECT_TRUE(nearby.presenceOf(QStringLiteral("s0")));
    EXPECT_TRUE(nearby.presenceOf(QStringLiteral("s%1").arg(room - 1)));
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("s%1").arg(room)));
    // Once the old ones are swept, new sightings are kept again.
    now += NearbyPresence::recentSightingMs + 1000;
    nearby.markPassivePresence(QStringLiteral("late"), PresenceSource::mdns);
    EXPECT_TRUE(nearby.presenceOf(QStringLiteral("late")));
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("s0")));
}

TEST_F(NearbyDevicesTest, RemoveChecksTheExitFingerprintAndForgetsPresence) {
    nearby.upsertNearbyDevice(device("10.0.0.1", "abcd", "A"));
    nearby.upsertNearbyDevice(device("10.0.0.2", "ef01", "B"));
    EXPECT_FALSE(nearby.removeNearbyDevice(QStringLiteral("10.0.0.9")));
    EXPECT_FALSE(nearby.removeNearbyDevice(QStringLiteral("10.0.0.1"), QStringLiteral("ffff")));
    EXPECT_EQ(log.last(),
              QStringLiteral("[UDP] Ignored exit announcement from 10.0.0.1 with mismatched fingerprint"));
    EXPECT_TRUE(nearby.removeNearbyDevice(QStringLiteral("10.0.0.1"), QStringLiteral("ABCD")))
        << "case aside";
    EXPECT_TRUE(nearby.removeNearbyDevice(QStringLiteral("10.0.0.2")));
    EXPECT_TRUE(nearby.state().devices.isEmpty());
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("abcd")));

    // A passive sighting of an unlisted fingerprint lives until it is 300 s old and swept.
    nearby.markPassivePresence(QStringLiteral("9999"), PresenceSource::udp);
    now += 301'000;
    nearby.markPassivePresence(QStringLiteral("8888"), PresenceSource::mdns);
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("9999")));
    EXPECT_TRUE(nearby.presenceOf(QStringLiteral("8888"))->mdnsSeenAt);
}

TEST_F(NearbyDevicesTest, HeartbeatKeepsAnsweringPeersAndRemovesSilentOnes) {
    Peer alive(QStringLiteral("Alive"));
    const Device answering = alive.device(QStringLiteral("Alive"));
    const Device silent =
        device(QStringLiteral("127.0.0.2"), QStringLiteral("dead"), QStringLiteral("Gone"), freePort());
    const Device announced =
        device(QStringLiteral("127.0.0.3"), QStringLiteral("feed"), QStringLiteral("Quiet"), freePort());
    nearby.upsertNearbyDevice(answering);
    nearby.upsertNearbyDevice(silent);
    nearby.upsertNearbyDevice(announced);
    nearby.markPassivePresence(announced.fingerprint, PresenceSource::udp);

    now += 20'000;
    heartbeat();
    EXPECT_EQ(probes, 0) << "checked 20 s ago: not due";

    now += 10'000;
    heartbeat();
    EXPECT_EQ(probes, 2) << "announced 30 s ago: re-checked only every 180 s";
    EXPECT_EQ(ips(), (QStringList{localhost, QStringLiteral("127.0.0.3")}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[TCP] Removed Gone, 127.0.0.2 after 1 failed heartbeat checks")));

    // Its mDNS service went away: it becomes a suspect and is checked at once; a recent sighting lets
    // it survive the first failure, and the suspect timer re-checks it 2 s later and removes it.
    nearby.forgetMdnsPresence(announced.fingerprint, announced.ip, announced.port);
    ASSERT_TRUE(waitUntil([&] { return !nearby.heartbeatInFlight(); }));
    EXPECT_EQ(nearby.presenceOf(announced.fingerprint)->failedChecks, 1);
    EXPECT_TRUE(nearby.suspectTimerArmed());
    ASSERT_TRUE(waitUntil([&] { return ips() == QStringList{localhost}; }, 10000));
    EXPECT_EQ(probes, 4);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[TCP] Removed Quiet, 127.0.0.3 after 2 failed heartbeat checks")));
    EXPECT_FALSE(nearby.suspectTimerArmed());
}

TEST_F(NearbyDevicesTest, SilentDevicesExpireUnlessBusyAndPassesAreBounded) {
    // Twelve unreachable devices, all due: one pass checks eight of them.
    for (int i = 1; i <= 12; ++i)
        nearby.upsertNearbyDevice(device(QStringLiteral("127.0.1.%1").arg(i), QStringLiteral("f%1").arg(i),
                                         QStringLiteral("D%1").arg(i), freePort()));
    now += 30'000;
    heartbeat();
    EXPECT_EQ(probes, 8);
    EXPECT_EQ(nearby.state().devices.size(), 4);
    EXPECT_EQ(nearby.state().devices.first().ip, QStringLiteral("127.0.1.9"));

    // Silent for 601 s: dropped without a check, except the one in a session.
    context.busy.insert(QStringLiteral("f10"));
    now += 601'000;
    heartbeat();
    EXPECT_EQ(probes, 8);
    EXPECT_EQ(ips(), QStringList{QStringLiteral("127.0.1.10")});
}

TEST_F(NearbyDevicesTest, InfoProbeChecksTheFingerprintItExpects) {
    Peer peer(QStringLiteral("Peer"));
    struct Case {
        const char* name;
        std::optional<QString> expected;
        bool found;
        QStringList log;
    };
    const std::vector<Case> cases{
        {"none expected", std::nullopt, true, {}},
        {"same, other case", peer.identity.fingerprint.toUpper(), true, {}},
        // The certificate passes on the earlier pin; the reply's own fingerprint gives it away.
        {"another",
         QStringLiteral("00").repeated(20),
         false,
         {"[TCP] Device fingerprint mismatch from 127.0.0.1"}},
    };
    for (const Case& c : cases) {
        log.clear();
        const std::optional<Device> found =
            awaitTask(requester.fetchDeviceInfo(false, localhost, peer.port(), c.expected));
        EXPECT_EQ(found.has_value(), c.found) << c.name;
        if (found) {
            EXPECT_EQ(*found, peer.device(QStringLiteral("Peer"))) << c.name;
        }
        EXPECT_EQ(log, c.log) << c.name;
    }
    log.clear();
    EXPECT_FALSE(awaitTask(requester.fetchDeviceInfo(false, localhost, freePort(), std::nullopt)));
    EXPECT_TRUE(log.isEmpty()) << "a peer that does not answer is no news";
}

TEST_F(NearbyDevicesTest, HelloIsSentOncePerEndpointAndReusedForFiveSeconds) {
    Peer peer(QStringLiteral("Peer"));
    const std::optional<QString> fingerprint = peer.identity.fingerprint;
    std::optional<Device> first;
    std::optional<Device> second;
    auto greet = [&](std::optional<Device>& into) -> QCoro::Task<void> {
        into = co_await nearby.helloOnce(localhost, peer.port(), fingerprint);
    };
    auto a = greet(first);
    auto b = greet(second);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(peer.hellos, 1) << "two at once: one POST";
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(ips(), QStringList{localhost});
    EXPECT_TRUE(log.contains(QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(peer.port())));

    now += 4'000;
    EXPECT_TRUE(awaitTask(nearby.helloOnce(localhost, peer.port(), fingerprint)));
    EXPECT_EQ(peer.hellos, 1) << "within 5 s the listed answer is reused";
    const std::optional<QString> other = QStringLiteral("11").repeated(20);
    EXPECT_FALSE(awaitTask(nearby.helloOnce(localhost, peer.port(), other)));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from 127.0.0.1")));

    now += 1'000;
    EXPECT_TRUE(awaitTask(nearby.helloOnce(localhost, peer.port(), fingerprint)));
    EXPECT_EQ(peer.hellos, 2);

    const int port = freePort();
    EXPECT_FALSE(awaitTask(nearby.helloOnce(localhost, port, std::nullopt)));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: ").arg(port)));
}

TEST_F(NearbyDevicesTest, ProbeListsAnsweringDevicesAndClearForgetsEverything) {
    Peer peer(QStringLiteral("Peer"));
    const Device answering = peer.device(QStringLiteral("Peer"));
    const Device silent =
        device(QStringLiteral("127.0.0.2"), QStringLiteral("dead"), QStringLiteral("Gone"), freePort());
    nearby.upsertNearbyDevice(silent);
    EXPECT_TRUE(awaitTask(nearby.probeDevice(answering)));
    EXPECT_FALSE(awaitTask(nearby.probeDevice(silent)));
    EXPECT_EQ(ips(), QStringList{localhost});

    nearby.markPassivePresence(answering.fingerprint, PresenceSource::mdns);
    nearby.clearNearbyDevices();
    EXPECT_TRUE(nearby.state().devices.isEmpty());
    EXPECT_TRUE(nearby.state().discoverable);
    EXPECT_FALSE(nearby.presenceOf(answering.fingerprint));
}

TEST(BoundedJobPoolTest, RunsAtMostLimitJobsAndDeliversEveryResult) {
    int running = 0;
    int most = 0;
    std::deque<BoundedJobPool<int>::Job> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.push_back([&, i]() -> QCoro::Task<int> {
            most = std::max(most, ++running);
            co_await QCoro::sleepFor(std::chrono::milliseconds(1 + i % 3));
            --running;
            co_return i;
        });
    QList<int> results;
    bool closed = false;
    auto pool = BoundedJobPool<int>::start(
        std::move(jobs), 8, [&](int result) { results.append(result); }, [&] { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(most, 8);
    EXPECT_EQ(results.size(), 40);

    // Cancelled: the queue is dropped, the running jobs end without results.
    std::deque<BoundedJobPool<int>::Job> more;
    for (int i = 0; i < 10; ++i)
        more.push_back([]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(5ms);
            co_return 1;
        });
    int delivered = 0;
    closed = false;
    pool = BoundedJobPool<int>::start(
        std::move(more), 2, [&](int) { ++delivered; }, [&] { closed = true; });
    pool->cancel();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // Closing comes with the first job that ends; the other one still runs to its end.
    ASSERT_TRUE(waitUntil([&] { return pool->running() == 0; }));
    EXPECT_EQ(delivered, 0);
}

} // namespace
