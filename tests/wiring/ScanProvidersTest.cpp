/*
 * Checks when discovery starts and restarts, using the lines of the network log as evidence. A
 * test builds a container with the scan switches it needs, then starts the server, the network
 * watch or the scan trigger in a chosen order and counts log lines by their beginning. Multicast
 * runs inside a private network namespace, and mDNS is pointed at a bus that does not exist, so an
 * attempt to use it leaves a failure line.
 */
#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "core/RunnerChannelProvider.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/NetTestSupport.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "support/TestSupport.h"
#include "wiring/ScanTriggerProvider.h"
#include "wiring/ServerProvider.h"

#include <QCborArray>
#include <QCborMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QCborMap interfaceAddress(const QString& address) {
    return QCborMap{
        {QStringLiteral("address"), address},  {QStringLiteral("interfaceName"), QStringLiteral("eth1")},
        {QStringLiteral("interfaceIndex"), 3}, {QStringLiteral("prefixLength"), 24},
        {QStringLiteral("isUp"), true},        {QStringLiteral("isPreferred"), true}};
}

// The state container of an installation whose host reports `address` as its one interface address.
class ScanProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so without the namespace no
        // server or multicast socket is opened on the machine's own network.
        if (!enterPrivateNetwork())
            GTEST_SKIP() << "needs root for a private network namespace";
        // No mDNS daemon can be reached: its starts fail at once, with their log lines.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vistaro-test-bus");
        // The address is read at each call and not copied here, so a test changes the member and
        // the next refresh reports the new one.
        runner.setMethodCallHandler([this](const QString&, const QCborValue&, MethodChannel::Reply reply) {
            reply.success(QCborArray{interfaceAddress(address)});
        });
    }

    // May be called again within a test: the same preferences file is reopened and its three keys
    // are overwritten.
    void makeContainer(bool multicast, bool mdns) {
        PreferencesStore preferences = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
        preferences.setInt(PreferenceKeys::port, 41291);
        preferences.setBool(PreferenceKeys::multicastScan, multicast);
        preferences.setBool(PreferenceKeys::mdnsScan, mdns);
        auto persistence = std::make_shared<PersistenceService>(
            std::move(preferences), dir.filePath(QStringLiteral("Records")),
            dir.filePath(QStringLiteral("capture-temp")), LocaleControl{});
        const StoredSecurityContext stored = identity().storedContext();
        container = std::make_unique<Container>(std::vector<Container::Override>{
            runnerChannelOverride(runner), Container::overrideWith(persistenceProvider, persistence),
            Container::overrideWith(deviceRawInfoProvider,
                                    std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
            Container::overrideWith(securityContextProvider,
                                    std::make_shared<SecurityContextNotifier>(stored))});
        NetworkLogNotifier& networkLog = container->read(networkLogProvider);
        // Takes the newest entry at each change. The check for an empty state is needed because
        // last() on an empty list is undefined.
        QObject::connect(&networkLog, &NotifierBase::changed, [this, &networkLog] {
            if (!networkLog.state().isEmpty())
                log.append(networkLog.state().last().log);
        });
    }

    static const TestIdentity& identity() {
        // Made on first use and then shared by the tests of this process, instead of creating a
        // new identity for each container.
        static const TestIdentity made = TestIdentity::make();
        return made;
    }

    int count(const QString& start) const {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const QString& line) { return line.startsWith(start); }));
    }

    QTemporaryDir dir;
    MethodChannel runner{QStringLiteral("vistaro/runner")};
    QString address = QStringLiteral("10.9.9.9");
    QStringList log;
    // Declared last and so destroyed first: the handlers it may still call use the runner, the
    // address and the log above.
    std::unique_ptr<Container> container;
};

TEST_F(ScanProvidersTest, ServerStartsMdnsWhenItIsOn) {
    for (const bool mdns : {true, false}) {
        log.clear();
        makeContainer(false, mdns);
        ServerNotifier& server = container->read(serverProvider);
        ASSERT_TRUE(awaitTask(server.startServerFromSettings()));
        // With no daemon to reach, one failure line means that one start was tried, and none means
        // that the switch kept mDNS off.
        EXPECT_EQ(count("[mDNS] Advertise failed: "), mdns ? 1 : 0) << log.join(" | ").toStdString();
        EXPECT_EQ(count("[mDNS] Browse failed: "), mdns ? 1 : 0) << log.join(" | ").toStdString();
        awaitTask(server.stopServer(true));
        // Ends this round's providers before the next container is built; a plain assignment would
        // create the new one while the old still lived.
        container.reset();
    }
}

TEST_F(ScanProvidersTest, NetworkStateChangesRestartDiscovery) {
    // mDNS is off, so the restarts counted here are those of the multicast listener.
    makeContainer(true, false);
    NetworkInfoNotifier& network = container->read(networkInfoProvider);
    container->read(scanTriggerProvider); // there before the first state, as at start-up
    // Brings the first network state, which the waiting trigger answers with a start, not a
    // restart.
    awaitTask(network.watch());
    ASSERT_TRUE(waitUntil([&] { return count("[UDP] Starting multicast listener on 41291") == 1; }))
        << log.join(" | ").toStdString();

    // The same addresses again: no change, no restart. Another address: one restart.
    awaitTask(network.refresh());
    address = QStringLiteral("10.9.9.10");
    awaitTask(network.refresh());
    ASSERT_TRUE(waitUntil([&] { return count("[UDP] Restarting multicast listener on 41291") == 1; }))
        << log.join(" | ").toStdString();
    // Gives a second restart the chance to be logged, so that the exact count also covers the
    // refresh with unchanged addresses.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("[UDP] Restarting multicast listener"), 1);
}

// The reverse order of the test before: the network state is already there, so the new trigger
// must act on it at once and cannot wait for a change.
TEST_F(ScanProvidersTest, ATriggerMadeAfterTheFirstStateRefreshesOnce) {
    makeContainer(true, false);
    awaitTask(container->read(networkInfoProvider).watch());
    ASSERT_TRUE(awaitTask(container->read(serverProvider).startServerFromSettings()));
    // Starting the server does not by itself start multicast, so the lines counted below come from
    // the trigger.
    EXPECT_EQ(count("[UDP]"), 0) << "nothing ran discovery yet";
    container->read(scanTriggerProvider);
    ASSERT_TRUE(waitUntil([&] { return count("[UDP] Starting multicast listener on 41291") == 1; }))
        << log.join(" | ").toStdString();
    // A server runs: the restart ends with a forced announcement.
    ASSERT_TRUE(waitUntil([&] { return count("[UDP] Announcement") == 1; })) << log.join(" | ").toStdString();
    awaitTask(container->read(serverProvider).stopServer(true));
}

} // namespace
