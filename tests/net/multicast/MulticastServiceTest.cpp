/*
 * Drives MulticastService with a fixture that plays both its context and its nearby list, so that
 * the service's calls land in lists the tests compare. Datagrams are handed straight to
 * handleDatagram or, in the listener test, sent through a real socket. Tests that send or listen
 * first enter a private network namespace and are skipped where that fails. Tasks run to their end
 * through run(), so results can be checked on the next line.
 */
#include "net/multicast/MulticastService.h"

#include "support/TestSupport.h"

#include <QCoroTimer>
#include <QProcess>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

const QString ourFingerprint = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString peerFingerprint = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

void runIp(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), arguments), 0) << arguments.join(' ').toStdString();
}

// Runs a task to its end from the event loop; it starts only once the loop runs, so that a task which
// finishes without suspending still lets the wait return.
template <typename T> T run(QCoro::Task<T> task) {
    // The task comes in as a parameter, not a capture, so it lives in the coroutine's own frame
    // while that is suspended.
    auto later = [](QCoro::Task<T> inner) -> QCoro::Task<T> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return co_await std::move(inner);
    };
    return QCoro::waitFor(later(std::move(task)));
}

struct Hello {
    QString ip;
    int port;
    std::optional<QString> fingerprint;
};

// Tests that send or join do so only inside the private namespace.
#define REQUIRE_PRIVATE_NETWORK()                                                                            \
    if (!enterPrivateNetwork())                                                                              \
    GTEST_SKIP() << "needs root for a private network namespace"

class MulticastServiceTest : public ::testing::Test, public MulticastContext, public MulticastNearbyList {
protected:
    void SetUp() override {
        saved.port = 41291;
        service = std::make_unique<MulticastService>(dependencies());
    }

    MulticastService::Dependencies dependencies() {
        return {
            .context = *this, .nearby = *this, .addLog = [this](const QString& line) { log.append(line); }};
    }

    SettingsState settings() const override { return saved; }
    QString ownFingerprint() const override { return ourFingerprint; }
    std::optional<int> serverPort() const override { return runningPort; }

    bool discoverable() const override { return allowDiscovery; }
    // Records each attempt, even a failing one, and answers whether address and fingerprint both
    // match the listed device, ignoring the fingerprint's case. A missing fingerprint never
    // matches. Nothing is taken off, so a repeated matching call would succeed again.
    bool removeNearbyDevice(const QString& ip, const std::optional<QString>& fingerprint) override {
        removals.append(ip + "/" + fingerprint.value_or(QString()));
        return ip == listedIp && fingerprint &&
               fingerprint->compare(listedFingerprint, Qt::CaseInsensitive) == 0;
    }
    void markPassivePresence(const QString& fingerprint, PresenceSource source) override {
        presence.append(fingerprint + (source == PresenceSource::udp ? "/udp" : "/mdns"));
    }
    QCoro::Task<std::optional<Device>> helloOnce(QString ip, int port,
                                                 std::optional<QString> fingerprint) override {
        hellos.append(Hello{ip, port, fingerprint});
        co_return std::nullopt;
    }

    // The default sender is the listed device's address, so exit announcements match on it unless
    // a test passes another.
    void handle(const QByteArray& datagram, const QString& from = QStringLiteral("10.77.0.2")) {
        run(service->handleDatagram(datagram, QHostAddress(from)));
    }

    SettingsState saved;
    std::optional<int> runningPort = 41291;
    bool allowDiscovery = true;
    QString listedIp = QStringLiteral("10.77.0.2");
    QString listedFingerprint = peerFingerprint;
    QStringList log, removals, presence;
    QList<Hello> hellos;
    // Declared last and so destroyed first, while the lists its log callback writes to still
    // exist.
    std::unique_ptr<MulticastService> service;
};

TEST_F(MulticastServiceTest, PayloadNamesTheRunningServerOrThePortSetting) {
    EXPECT_EQ(service->announcementPayload(false), "V10|" + ourFingerprint.toLatin1() + "|41291");
    EXPECT_EQ(service->announcementPayload(true), "V10|" + ourFingerprint.toLatin1() + "|exit");
    // The saved port is still 41291, so 50000 can only come from the running server.
    runningPort = 50000;
    EXPECT_EQ(service->announcementPayload(false), "V10|" + ourFingerprint.toLatin1() + "|50000");
    // Without a server the payload falls back to the port in the settings, here 41300.
    runningPort.reset();
    saved.port = 41300;
    EXPECT_EQ(service->announcementPayload(false), "V10|" + ourFingerprint.toLatin1() + "|41300");
}

TEST_F(MulticastServiceTest, DatagramsTable) {
    struct Case {
        QByteArray datagram;
        QStringList log;
        int hellos;
        QStringList presence;
    };
    const QByteArray peer = peerFingerprint.toLatin1();
    // Valid endpoints are logged, marked as present and greeted. Our own announcement and
    // datagrams that are none leave no trace. An unusable port or broken UTF-8 is logged and goes
    // no further. Port 70000 exceeds 65535, and the lower-case v10 shows that the prefix is
    // case-sensitive.
    const Case cases[] = {
        {"V10|" + peer + "|41292",
         {"[UDP] Announcement from 10.77.0.2; TCP endpoint 10.77.0.2:41292"},
         1,
         {peerFingerprint + "/udp"}},
        {"V10|" + peer + "|41292|extra",
         {"[UDP] Announcement from 10.77.0.2; TCP endpoint 10.77.0.2:41292"},
         1,
         {peerFingerprint + "/udp"}},
        {"V99|" + peer + "|1",
         {"[UDP] Announcement from 10.77.0.2; TCP endpoint 10.77.0.2:1"},
         1,
         {peerFingerprint + "/udp"}},
        {"V10|" + ourFingerprint.toLatin1() + "|41291", {}, 0, {}},
        {"V10|" + peer, {}, 0, {}},
        {"X10|" + peer + "|41292", {}, 0, {}},
        {"v10|" + peer + "|41292", {}, 0, {}},
        {"V10|" + peer + "|0", {"[UDP] Announcement from 10.77.0.2 with invalid TCP port 0"}, 0, {}},
        {"V10|" + peer + "|70000", {"[UDP] Announcement from 10.77.0.2 with invalid TCP port 70000"}, 0, {}},
        {"V10|" + peer + "|port", {"[UDP] Announcement from 10.77.0.2 with invalid TCP port port"}, 0, {}},
        {"V10|\xff\xfe|41292", {"[UDP] Malformed UTF-8 in announcement"}, 0, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        hellos.clear();
        presence.clear();
        handle(c.datagram);
        SCOPED_TRACE(c.datagram.toStdString());
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(hellos.size(), c.hellos);
        EXPECT_EQ(presence, c.presence);
    }
    // The table only counts greetings; this checks their arguments. The last row left hellos
    // empty, so last() is the greeting made here.
    handle("V10|" + peer + "|41292");
    ASSERT_FALSE(hellos.isEmpty());
    EXPECT_EQ(hellos.last().ip, "10.77.0.2");
    EXPECT_EQ(hellos.last().port, 41292);
    EXPECT_EQ(hellos.last().fingerprint, peerFingerprint);
}

TEST_F(MulticastServiceTest, AnnouncementsAreIgnoredWhileNotDiscoverableOrWithoutServer) {
    const QByteArray datagram = "V10|" + peerFingerprint.toLatin1() + "|41292";
    // Each condition is broken alone: first discovery off with a server running, then discovery on
    // without one.
    allowDiscovery = false;
    handle(datagram);
    allowDiscovery = true;
    runningPort.reset();
    handle(datagram);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(hellos.isEmpty());
}

TEST_F(MulticastServiceTest, ExitRemovesTheListedDeviceOnlyWhenTheFingerprintMatches) {
    handle("V10|" + peerFingerprint.toUpper().toLatin1() + "|exit");
    EXPECT_EQ(log, QStringList{"[UDP] Exit announcement from 10.77.0.2"});
    log.clear();
    // The first has the wrong fingerprint, the second the wrong address. The list is asked both
    // times, which makes three removals with the one above, but only a successful removal is
    // logged.
    handle("V10|" + QByteArray(40, 'c') + "|exit");
    handle("V10|" + peerFingerprint.toLatin1() + "|exit", QStringLiteral("10.77.0.9"));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(removals.size(), 3);
    EXPECT_TRUE(hellos.isEmpty());
}

TEST_F(MulticastServiceTest, UsableInterfaces) {
    struct Case {
        QString name;
        QList<QHostAddress> addresses;
        bool usable;
    };
    // An interface needs an IPv4 address that is not loopback, at any place in its list: wlan0
    // passes on its second address, while eth1 has only IPv6. awdl0 and LLW0 have such an address
    // and are refused for their names, the latter even in capitals.
    const Case cases[] = {
        {"eth0", {QHostAddress("192.168.1.20")}, true},
        {"wlan0", {QHostAddress("fe80::1"), QHostAddress("10.0.0.5")}, true},
        {"awdl0", {QHostAddress("192.168.1.21")}, false},
        {"LLW0", {QHostAddress("192.168.1.22")}, false},
        {"eth1", {QHostAddress("fe80::2")}, false},
        {"lo", {QHostAddress("127.0.0.1"), QHostAddress("::1")}, false},
        {"eth2", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulticastService::isUsableInterface(c.name, c.addresses), c.usable) << c.name.toStdString();
}

TEST_F(MulticastServiceTest, SendsOnUsableSystemInterfacesAndKeepsTheTenSecondWindow) {
    REQUIRE_PRIVATE_NETWORK();
    // Each device's other end has no address and no listener: real sends that nobody receives.
    runIp({"link", "add", "vst0", "type", "veth", "peer", "name", "vst1"});
    runIp({"addr", "add", "10.77.5.1/24", "dev", "vst0"});
    runIp({"link", "set", "vst0", "up"});
    // Up and addressed just like vst0, so only its name can keep it out of the list.
    runIp({"link", "add", "awdl0", "type", "veth", "peer", "name", "awdl1"});
    runIp({"addr", "add", "10.77.6.1/24", "dev", "awdl0"});
    runIp({"link", "set", "awdl0", "up"});
    // Runs also when an assertion leaves the test early. Deleting one end of a veth pair removes
    // the other with it.
    const auto remove = qScopeGuard([] {
        QProcess::execute(QStringLiteral("ip"), {"link", "del", "vst0"});
        QProcess::execute(QStringLiteral("ip"), {"link", "del", "awdl0"});
    });

    QStringList names;
    for (const QNetworkInterface& iface : service->multicastInterfaces())
        names.append(iface.name());
    EXPECT_EQ(names, QStringList{"vst0"});

    const QString line = "[UDP] Announcement to 224.0.0.192:41291; TCP endpoint 41291 via vst0";
    run(service->sendAnnouncement(false, true));
    EXPECT_EQ(log, QStringList{line});
    run(service->sendAnnouncement());
    EXPECT_EQ(log, QStringList{line}) << "an unforced announcement within 10 s sends nothing";
    // Neither is held back by the window the first send opened: an exit, chosen by the third
    // argument, ignores it, and true as the first argument forces an announcement through.
    run(service->sendAnnouncement(false, false, true));
    run(service->sendAnnouncement(true));
    EXPECT_EQ(log, (QStringList{line, "[UDP] Exit announcement to 224.0.0.192:41291 via vst0", line}));
}

TEST_F(MulticastServiceTest, ExitGoesOutWithoutServerAndWithoutMovingTheWindow) {
    REQUIRE_PRIVATE_NETWORK();
    // The interface list has to be replaced before construction, hence the lambda called on the
    // spot. The exit is sent even with this empty list, and its line is compared only up to the
    // interface name.
    service = std::make_unique<MulticastService>([this] {
        auto deps = dependencies();
        deps.systemInterfaces = [] { return QList<QNetworkInterface>{}; };
        return deps;
    }());
    runningPort.reset();
    run(service->sendAnnouncement(true));
    EXPECT_TRUE(log.isEmpty()) << "no server: no announcement";
    run(service->sendAnnouncement(false, false, true));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("[UDP] Exit announcement to 224.0.0.192:41291 via "))
        << log[0].toStdString();
    runningPort = 41291;
    // Unforced, so it would be held back had the exit opened the window.
    run(service->sendAnnouncement());
    EXPECT_EQ(log.size(), 2) << "the exit did not start the 10-second window";
}

TEST_F(MulticastServiceTest, GroupThatIsNoAddressFailsTheAnnouncement) {
    REQUIRE_PRIVATE_NETWORK();
    saved.multicastGroup = QStringLiteral("not-an-address");
    // The error ends up as a log line and does not leave the task as an exception, which would
    // fail the test here.
    run(service->sendAnnouncement(true));
    EXPECT_EQ(log, QStringList{"[UDP] Announcement failed: Invalid multicast group: not-an-address"});
}

TEST_F(MulticastServiceTest, ListenerStartsRestartsStopsAndAnswersDatagrams) {
    REQUIRE_PRIVATE_NETWORK();
    // Port 0 lets the system pick a free port; closing the probe frees it for the listener.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    saved.multicastPort = probe.localPort();
    probe.close();

    // A start while not discoverable does nothing and logs nothing: the log compared below holds
    // only the two later starts.
    allowDiscovery = false;
    run(service->startMulticastListener());
    EXPECT_FALSE(service->listening());
    allowDiscovery = true;

    // Starts and stops queued together run in call order.
    auto first = service->startMulticastListener();
    // Waiting for the second is enough: by then the first has run too, which is why the second
    // logs a restart.
    auto second = service->startMulticastListener();
    run(std::move(second));
    const QString port = QString::number(*saved.multicastPort);
    EXPECT_EQ(log, (QStringList{"[UDP] Starting multicast listener on " + port + " via no interface",
                                "[UDP] Restarting multicast listener on " + port + " via no interface"}));
    ASSERT_TRUE(service->listening());
    EXPECT_EQ(service->listenerPort(), *saved.multicastPort);

    QUdpSocket sender;
    // Sent straight to loopback, not to the group, so it arrives although the listener runs via no
    // interface. The listener reads it from the event loop, hence the wait.
    sender.writeDatagram("V10|" + peerFingerprint.toLatin1() + "|41292", QHostAddress::LocalHost,
                         *saved.multicastPort);
    ASSERT_TRUE(waitUntil([this] { return !hellos.isEmpty(); }));
    EXPECT_EQ(hellos[0].ip, "127.0.0.1");

    // The result tells whether there was a listener to stop.
    EXPECT_TRUE(run(service->stopMulticastListener()));
    EXPECT_FALSE(service->listening());
    EXPECT_FALSE(run(service->stopMulticastListener()));
}

} // namespace
