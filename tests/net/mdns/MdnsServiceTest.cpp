#include "net/mdns/MdnsService.h"

#include "net/mdns/MdnsAddressRanking.h"
#include "net/mdns/MdnsAdvertisement.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

namespace {

const QString ourFingerprint = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString peerFingerprint = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

// Runs a task to its end from the event loop; it starts only once the loop runs, so that a task which
// finishes without suspending still lets the wait return.
template <typename T> T run(QCoro::Task<T> task) {
    auto later = [](QCoro::Task<T> inner) -> QCoro::Task<T> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return co_await std::move(inner);
    };
    return QCoro::waitFor(later(std::move(task)));
}

TEST(MdnsAdvertisementTest, ServiceName) {
    EXPECT_EQ(advertisedServiceName("   "), "Vistaro");
    EXPECT_EQ(advertisedServiceName(""), "Vistaro");
    EXPECT_EQ(advertisedServiceName("Office PC"), "Office PC");
    // 40 two-byte letters: cut to the 31 that fit in 63 bytes.
    EXPECT_EQ(advertisedServiceName(QString(40, QChar(0x00e9))), QString(31, QChar(0x00e9)));
}

TEST(MdnsAdvertisementTest, Ipv4TxtValue) {
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QStringLiteral("192.168.100.%1").arg(100 + i));
    const std::optional<QString> value = localIpv4TxtValue(twenty);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 239);
    EXPECT_EQ(value->split(',').size(), 15);

    EXPECT_EQ(localIpv4TxtValue({"fe80::1", "10.0.0.5", "host", "192.168.1.2"}), "10.0.0.5,192.168.1.2");
    EXPECT_EQ(localIpv4TxtValue({"fe80::1"}), std::nullopt);
    EXPECT_EQ(localIpv4TxtValue({}), std::nullopt);

    const auto txt = advertisedTxt(ourFingerprint, {});
    EXPECT_EQ(txt.keys(), (QStringList{"fp", "v"}));
    EXPECT_EQ(txt.value("v"), "V10");
}

TEST(MdnsAddressRankingTest, Scores) {
    const QStringList local{"192.168.1.20", "10.0.0.5"};
    struct Case {
        QString ip;
        std::optional<QString> known;
        int score;
    };
    const Case cases[] = {
        {"172.17.0.2", QString("172.17.0.2"), 1000},
        {"192.168.1.30", std::nullopt, 900},
        {"10.0.0.9", std::nullopt, 899},
        {"192.168.7.1", std::nullopt, 700},
        {"10.0.7.1", std::nullopt, 699},
        {"172.17.0.2", std::nullopt, 300},
        {"172.32.0.2", std::nullopt, 0},
        {"169.254.3.4", std::nullopt, 100},
        {"8.8.8.8", std::nullopt, 0},
        {"10.0.0.256", std::nullopt, 0},
        {"fe80::1", std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scoreAddress(c.ip, local, c.known), c.score) << c.ip.toStdString();
}

TEST(MdnsAddressRankingTest, CandidatesInScoreOrder) {
    MdnsSeenService service;
    service.txt.insert("ip4", "10.0.0.9, 192.168.1.30,169.254.3.4,fe80::1,name,10.0.0.9");
    service.hostAddresses = {"172.17.0.2", "192.168.1.30"};
    const QStringList local{"192.168.1.20", "10.0.0.5"};
    EXPECT_EQ(rankAddresses(service, local, std::nullopt),
              (QStringList{"192.168.1.30", "10.0.0.9", "172.17.0.2", "169.254.3.4"}));
    EXPECT_EQ(rankAddresses(service, local, QString("172.17.0.2")),
              (QStringList{"172.17.0.2", "192.168.1.30", "10.0.0.9", "169.254.3.4"}));
    MdnsSeenService onlyNames;
    onlyNames.txt.insert("ip4", "fe80::1");
    onlyNames.hostAddresses = {"peer.local"};
    EXPECT_TRUE(rankAddresses(onlyNames, local, std::nullopt).isEmpty());
}

struct Hello {
    QString ip;
    int port;
    std::optional<QString> fingerprint;
};

class MdnsServiceTest : public ::testing::Test, public MdnsContext, public MdnsNearbyList {
protected:
    void SetUp() override {
        service = std::make_unique<MdnsService>(MdnsService::Dependencies{
            .context = *this, .nearby = *this, .addLog = [this](const QString& line) { log.append(line); }});
    }

    SettingsState settings() const override { return saved; }
    QString ownFingerprint() const override { return ourFingerprint; }
    QStringList localIps() const override { return {"10.77.0.1"}; }

    std::optional<Device> findDeviceByFingerprint(const QString& fingerprint) const override {
        if (listed && listed->fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return listed;
        return std::nullopt;
    }
    QCoro::Task<std::optional<Device>> helloOnce(QString ip, int port,
                                                 std::optional<QString> fingerprint) override {
        hellos.append(Hello{ip, port, fingerprint});
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!answering.contains(ip))
            co_return std::nullopt;
        co_return Device{ip, answeringPort, peerFingerprint, "Peer", std::nullopt, DeviceType::windows};
    }
    void markPassivePresence(const QString& fingerprint, PresenceSource source) override {
        presence.append(fingerprint + (source == PresenceSource::mdns ? "/mdns" : "/udp"));
    }
    void forgetMdnsPresence(const QString& fingerprint, const QString& ip, int port) override {
        forgotten.append(fingerprint + "@" + ip + ":" + QString::number(port));
    }

    static MdnsSeenService seen(const QString& fingerprint, QStringList addresses = {"10.77.0.2"}) {
        MdnsSeenService s;
        s.name = "Peer";
        s.type = mdnsServiceType;
        s.port = 41291;
        s.txt = {{"v", "V10"}, {"fp", fingerprint}};
        s.hostAddresses = std::move(addresses);
        return s;
    }

    void resolved(const MdnsSeenService& s) {
        run(service->onMdnsServiceResolved(s, ourFingerprint, service->browseGeneration()));
    }

    SettingsState saved;
    std::optional<Device> listed;
    QStringList answering{"10.77.0.2"};
    int answeringPort = 41291;
    QStringList log, presence, forgotten;
    QList<Hello> hellos;
    std::unique_ptr<MdnsService> service;
};

TEST_F(MdnsServiceTest, WhichSightingsAreVerified) {
    struct Case {
        const char* what;
        QMap<QString, QString> txt;
        int hellos;
    };
    const Case cases[] = {
        {"own advertisement", {{"v", "V10"}, {"fp", ourFingerprint}}, 0},
        {"own fingerprint in upper case", {{"v", "V10"}, {"fp", ourFingerprint.toUpper()}}, 1},
        {"foreign version", {{"v", "X1"}, {"fp", peerFingerprint}}, 0},
        {"empty version", {{"v", ""}, {"fp", peerFingerprint}}, 1},
        {"no version", {{"fp", peerFingerprint}}, 1},
        {"no fingerprint", {{"v", "V10"}}, 1},
    };
    answering.clear();
    for (const Case& c : cases) {
        hellos.clear();
        MdnsSeenService s = seen(peerFingerprint);
        s.txt = c.txt;
        resolved(s);
        EXPECT_EQ(hellos.size(), c.hellos) << c.what;
    }
}

TEST_F(MdnsServiceTest, VerifiesByHelloInRankOrderAndRecordsTheEndpoint) {
    answering = {"10.77.0.2"};
    answeringPort = 41292;
    resolved(seen(peerFingerprint, {"192.168.9.9", "10.77.0.2", "fe80::2"}));
    ASSERT_EQ(hellos.size(), 1) << "the address sharing a /24 with a local address goes first";
    EXPECT_EQ(hellos[0].ip, "10.77.0.2");
    EXPECT_EQ(hellos[0].port, 41291);
    EXPECT_EQ(hellos[0].fingerprint, peerFingerprint);
    EXPECT_EQ(log, (QStringList{"[mDNS] Peer advertised port 41291, but reported 41292",
                                "[mDNS] Verified Peer at 10.77.0.2:41292"}));
    EXPECT_EQ(presence, QStringList{peerFingerprint + "/mdns"});
    EXPECT_EQ(service->verifiedEndpoints().value("Peer"),
              (MdnsEndpoint{"10.77.0.2", 41292, peerFingerprint}));

    log.clear();
    service->onMdnsServiceLost(seen(peerFingerprint), service->browseGeneration());
    EXPECT_EQ(log, QStringList{"[mDNS] Lost Peer at 10.77.0.2"});
    EXPECT_EQ(forgotten, QStringList{peerFingerprint + "@10.77.0.2:41292"});
    service->onMdnsServiceLost(seen(peerFingerprint), service->browseGeneration());
    EXPECT_EQ(forgotten.size(), 1) << "a service that is not verified is not forgotten twice";
}

TEST_F(MdnsServiceTest, NoAnswerTriesEveryCandidateAndSaysSo) {
    answering.clear();
    resolved(seen(peerFingerprint, {"10.77.0.2", "192.168.9.9"}));
    EXPECT_EQ(hellos.size(), 2);
    EXPECT_EQ(log, QStringList{"[mDNS] Could not verify any endpoint for Peer in 10.77.0.2,192.168.9.9"});
    EXPECT_TRUE(service->verifiedEndpoints().isEmpty());
}

TEST_F(MdnsServiceTest, KnownDeviceAtTheAdvertisedPortNeedsNoHello) {
    listed = Device{"10.77.0.2", 41291, peerFingerprint.toUpper(), "Peer", std::nullopt, DeviceType::windows};
    resolved(seen(peerFingerprint, {"10.77.0.2"}));
    EXPECT_TRUE(hellos.isEmpty());
    EXPECT_EQ(log, QStringList{"[mDNS] Using known endpoint Peer at 10.77.0.2:41291"});
}

TEST_F(MdnsServiceTest, TwoResolvedEventsForOneFingerprintRunOneVerification) {
    auto first = service->onMdnsServiceResolved(seen(peerFingerprint), ourFingerprint, 0);
    auto secondService = seen(peerFingerprint.toUpper());
    secondService.name = "Peer #2";
    run(service->onMdnsServiceResolved(secondService, ourFingerprint, 0));
    EXPECT_EQ(hellos.size(), 1);
    EXPECT_EQ(service->verifiedEndpoints().keys(), QStringList{"Peer"});
}

TEST_F(MdnsServiceTest, StaleEventsAreDropped) {
    run(service->stopMdnsBrowse());
    EXPECT_TRUE(log.isEmpty()) << "stopping without a browser logs nothing";
    resolved(seen(peerFingerprint));
    ASSERT_EQ(service->verifiedEndpoints().size(), 1);
    const int before = service->browseGeneration();

    // A verification under way when the browse stops records nothing.
    answering = {"10.77.0.3"};
    auto pending =
        service->onMdnsServiceResolved(seen(QString(40, 'c'), {"10.77.0.3"}), ourFingerprint, before);
    run(service->stopMdnsBrowse());
    ASSERT_TRUE(waitUntil([this] { return hellos.size() == 2; }));
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(service->verifiedEndpoints().isEmpty());

    service->onMdnsServiceLost(seen(peerFingerprint), before);
    resolved(seen(peerFingerprint));
    run(service->onMdnsServiceResolved(seen(peerFingerprint), ourFingerprint, before));
    EXPECT_TRUE(forgotten.isEmpty());
    EXPECT_EQ(hellos.size(), 3) << "only the event of the current generation was verified";
}

TEST_F(MdnsServiceTest, WithoutDaemonStartsLogWhyAndStayOff) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vistaro-test-bus");
    run(service->startMdnsAdvertise(41291));
    run(service->startMdnsBrowse());
    EXPECT_FALSE(service->advertising());
    EXPECT_FALSE(service->browsing());
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("[mDNS] Advertise failed: ")) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("[mDNS] Browse failed: ")) << log[1].toStdString();
    run(service->stopMdnsAdvertise());
    run(service->stopMdnsBrowse());
    EXPECT_EQ(log.size(), 2);
}

} // namespace
