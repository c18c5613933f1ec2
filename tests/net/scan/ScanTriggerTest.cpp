/*
 * Drives ScanTrigger through its smart scan, quick scan and network refresh, and compares the
 * steps it takes with an expected list of strings. One Fakes object stands in for all its
 * collaborators: the asynchronous steps pass through step(), which notes the call, waits at a gate
 * if one is set and then throws if a failure is set. The fixture connects the trigger to that
 * object, so a test sets settings, gates and failures there first, runs the trigger, and reads
 * calls, log and scanning flag afterwards.
 */
#include "net/scan/ScanTrigger.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// What the scan trigger drives, reduced to a record of the calls in order. A step can be held open
// (a gate) or made to fail, once each.
struct Fakes : ScanContext, ScanNearbyList, ScanProbes, ScanMulticast, ScanMdns {
    QStringList calls;
    // Keyed by the step name given to step(), such as "favourites", not by the fuller text that
    // goes into calls, such as "favourites 1". The same holds for failures and calledAt.
    QHash<QString, Completion> gates;
    QHash<QString, QString> failures;
    QStringList log;
    SettingsState saved;
    // No value means that no server is running.
    std::optional<int> listeningPort = 41291;
    bool scanning = false;
    // Keeps each change of the flag, so that a test can tell a scan that raised and lowered it
    // once from one that never touched it.
    QList<bool> scanningChanges;
    QList<FavoriteDevice> paired;
    QStringList legacy;
    bool rangeFound = false;
    bool multicastRunning = true;
    QElapsedTimer clock;
    QHash<QString, qint64> calledAt; // the first call of each step

    SettingsState settings() const override { return saved; }
    std::optional<int> serverPort() const override { return listeningPort; }
    QList<FavoriteDevice> favourites() const override { return paired; }
    QStringList legacyScanAddresses() const override { return legacy; }

    bool discoverable() const override { return true; }
    bool scanningNow() const override { return scanning; }
    void setScanningNow(bool now) override {
        scanning = now;
        scanningChanges.append(now);
    }
    QCoro::Task<void> refreshKnownDevices(bool force) override;

    QCoro::Task<void> probeFavoriteDevices(QList<FavoriteDevice> favourites) override;
    QCoro::Task<bool> scanCustomRange(QSet<QString> excluded, int port, QString text) override;
    QCoro::Task<void> scanInterface(QSet<QString> excluded, QString localIp, int port, int poolSize) override;

    // This is a plain call and does not pass through step(), so a gate or failure named "announce"
    // would have no effect.
    void announcePresence(bool force, bool burst) override {
        calls.append(QStringLiteral("announce force %1 burst %2").arg(force).arg(burst));
        calledAt.insert("announce", clock.elapsed());
    }
    QCoro::Task<bool> restartMulticast() override;

    QCoro::Task<void> startMdnsAdvertise(int port) override;
    QCoro::Task<void> stopMdnsAdvertise() override;
    QCoro::Task<void> startMdnsBrowse() override;
    QCoro::Task<void> stopMdnsBrowse() override;
};

// The strings are taken by value because the coroutine may be suspended at a gate long after the
// caller's temporaries are gone. The call is noted before the wait, which lets a test use calls to
// see that a step has been reached and is being held.
QCoro::Task<void> step(Fakes* fakes, QString name, QString call) {
    fakes->calls.append(call);
    if (!fakes->calledAt.contains(name))
        fakes->calledAt.insert(name, fakes->clock.elapsed());
    if (fakes->gates.contains(name)) {
        // take() removes the gate, so only the first call is held and a repeat runs straight
        // through. A test must therefore fetch its own copy of the Completion before the step
        // starts, and completes the step through that copy.
        const Completion gate = fakes->gates.take(name);
        co_await gate.wait();
    }
    // Looked up after the gate: a step with both is held first and fails only once released. The
    // failure is used up as well, so the next call of that step succeeds.
    if (fakes->failures.contains(name))
        throw std::runtime_error(fakes->failures.take(name).toStdString());
}

// The result is fixed when the step is called. Changing rangeFound or multicastRunning while the
// step is held does not alter its answer.
QCoro::Task<bool> answer(Fakes* fakes, QString name, QString call, bool value) {
    co_await step(fakes, name, call);
    co_return value;
}

// A QSet has no dependable order, so the addresses are sorted to give the same call text on every
// run.
QString sorted(const QSet<QString>& set) {
    QStringList items(set.begin(), set.end());
    items.sort();
    return items.join(QLatin1Char(','));
}

QCoro::Task<void> Fakes::refreshKnownDevices(bool force) {
    return step(this, "recheck", force ? "recheck forced" : "recheck");
}

QCoro::Task<void> Fakes::probeFavoriteDevices(QList<FavoriteDevice> favourites) {
    return step(this, "favourites", QStringLiteral("favourites %1").arg(favourites.size()));
}

QCoro::Task<bool> Fakes::scanCustomRange(QSet<QString> excluded, int port, QString text) {
    return answer(this, "range",
                  QStringLiteral("range %1 %2 excluding %3").arg(text).arg(port).arg(sorted(excluded)),
                  rangeFound);
}

QCoro::Task<void> Fakes::scanInterface(QSet<QString> excluded, QString localIp, int port, int poolSize) {
    return step(this, "subnet",
                QStringLiteral("subnet %1 %2 pool %3 excluding %4")
                    .arg(localIp)
                    .arg(port)
                    .arg(poolSize)
                    .arg(sorted(excluded)));
}

QCoro::Task<bool> Fakes::restartMulticast() {
    return answer(this, "multicast", "restart multicast", multicastRunning);
}

QCoro::Task<void> Fakes::startMdnsAdvertise(int port) {
    return step(this, "advertise", QStringLiteral("advertise %1").arg(port));
}

QCoro::Task<void> Fakes::stopMdnsAdvertise() {
    return step(this, "stop advertise", "stop advertise");
}

QCoro::Task<void> Fakes::startMdnsBrowse() {
    return step(this, "browse", "browse");
}

QCoro::Task<void> Fakes::stopMdnsBrowse() {
    return step(this, "stop browse", "stop browse");
}

FavoriteDevice favourite(const QString& ip) {
    FavoriteDevice device;
    device.fingerprint = "fp-" + ip;
    device.ip = ip;
    device.port = 41291;
    return device;
}

class ScanTriggerTest : public ::testing::Test {
protected:
    ScanTriggerTest() {
        // The clock must run before the first step, since each one reads elapsed().
        fakes.clock.start();
        // Both kinds of passive discovery start switched off, so a test sees announce and browse
        // steps only if it turns them on. The pause of 0 ms keeps scans that do use them quick.
        fakes.saved.multicastScan = false;
        fakes.saved.mdnsScan = false;
        trigger = std::make_unique<ScanTrigger>(dependencies(0ms));
    }

    ScanTrigger::Dependencies dependencies(std::chrono::milliseconds pause) {
        Fakes* f = &fakes;
        return {.context = fakes,
                .nearby = fakes,
                .probes = fakes,
                .multicast = fakes,
                .mdns = fakes,
                .addLog = [f](const QString& line) { f->log.append(line); },
                .passiveAnswersPause = pause};
    }

    Fakes fakes;
    // Declared after fakes and so destroyed before it: the log callback holds a pointer to fakes,
    // which must stay valid as long as the trigger lives.
    std::unique_ptr<ScanTrigger> trigger;
};

TEST_F(ScanTriggerTest, SmartScanSteps) {
    const struct {
        const char* name;
        bool startup;
        bool force;
        bool multicast;
        bool mdns;
        bool fullNetScan;
        std::optional<QString> range;
        bool rangeFound;
        QStringList legacy;
        QStringList calls;
    } cases[] = {
        {"start-up with a range: no re-check, forced burst, the range only",
         true,
         false,
         true,
         true,
         true,
         "10.0.0.20-30",
         false,
         {"10.0.0.5", "192.168.1.20"},
         {"browse", "announce force 1 burst 1", "favourites 1",
          "range 10.0.0.20-30 41291 excluding 10.0.0.7"}},
        {"start-up without a range never scans the subnets",
         true,
         false,
         false,
         false,
         true,
         std::nullopt,
         false,
         {"10.0.0.5"},
         {"favourites 1"}},
        {"a range that found addresses replaces the subnet scans",
         false,
         false,
         true,
         false,
         true,
         "10.0.0.20-30",
         true,
         {"10.0.0.5"},
         {"recheck", "announce force 0 burst 1", "favourites 1",
          "range 10.0.0.20-30 41291 excluding 10.0.0.7"}},
        {"a range without addresses falls back to every local subnet at once",
         false,
         true,
         false,
         true,
         true,
         "10.0.0.0-0",
         false,
         {"10.0.0.5", "10.0.0.9", "192.168.1.20"},
         {"recheck forced", "browse", "favourites 1", "range 10.0.0.0-0 41291 excluding 10.0.0.7",
          "subnet 10.0.0.5 41291 pool 85 excluding 10.0.0.7",
          "subnet 192.168.1.20 41291 pool 85 excluding 10.0.0.7"}},
        {"four subnets share the probe budget",
         false,
         false,
         false,
         false,
         true,
         std::nullopt,
         false,
         {"10.0.1.5", "10.0.2.5", "10.0.3.5", "10.0.4.5"},
         {"recheck", "favourites 1", "subnet 10.0.1.5 41291 pool 64 excluding 10.0.0.7",
          "subnet 10.0.2.5 41291 pool 64 excluding 10.0.0.7",
          "subnet 10.0.3.5 41291 pool 64 excluding 10.0.0.7",
          "subnet 10.0.4.5 41291 pool 64 excluding 10.0.0.7"}},
        {"no full network scan: favourites only",
         false,
         false,
         false,
         false,
         false,
         "10.0.0.20-30",
         false,
         {"10.0.0.5"},
         {"recheck", "favourites 1"}},
    };
    for (const auto& test : cases) {
        // The rows share one trigger and one Fakes, so the records are emptied and every setting a
        // row depends on is written anew; otherwise calls of the previous row would count against
        // this one.
        fakes.calls.clear();
        fakes.scanningChanges.clear();
        fakes.saved.multicastScan = test.multicast;
        fakes.saved.mdnsScan = test.mdns;
        fakes.saved.fullNetScan = test.fullNetScan;
        fakes.saved.scanIpRange = test.range;
        fakes.rangeFound = test.rangeFound;
        fakes.legacy = test.legacy;
        // One paired device with a known port gives "favourites 1", and its address is the one the
        // range and subnet scans exclude.
        fakes.paired = {favourite("10.0.0.7")};
        awaitTask(trigger->smartScan(test.startup, test.force));
        EXPECT_EQ(fakes.calls, test.calls) << test.name;
        // Exactly one rise and one fall, in that order, whichever steps the scan took.
        EXPECT_EQ(fakes.scanningChanges, (QList<bool>{true, false})) << test.name;
        EXPECT_TRUE(fakes.log.isEmpty()) << test.name;
    }
}

// The address of a paired device with no server known was not asked by the favourites' probes, so the
// range and subnet scans ask it at the configured port.
TEST_F(ScanTriggerTest, APairedDeviceWithNoServerKnownIsLeftToTheAddressScans) {
    fakes.saved.multicastScan = false;
    fakes.saved.mdnsScan = false;
    fakes.saved.fullNetScan = true;
    fakes.saved.scanIpRange = QStringLiteral("10.0.0.1-20");
    fakes.legacy = {QStringLiteral("10.0.0.5")};
    FavoriteDevice portless = favourite("10.0.0.8");
    portless.port = FavoriteDevice::noServerPort;
    fakes.paired = {favourite("10.0.0.7"), portless};
    awaitTask(trigger->smartScan(false, false));
    EXPECT_EQ(fakes.calls,
              (QStringList{"recheck", "favourites 2", "range 10.0.0.1-20 41291 excluding 10.0.0.7",
                           "subnet 10.0.0.5 41291 pool 85 excluding 10.0.0.7"}));
}

TEST_F(ScanTriggerTest, SmartScanPausesForPassiveAnswersOnlyWhenTheyCanCome) {
    trigger = std::make_unique<ScanTrigger>(dependencies(750ms));
    fakes.saved.fullNetScan = false;
    fakes.saved.multicastScan = true;
    // Five percent of 750 ms is 37.5 ms, so the pause may end after 712.5 ms; the bound of 710
    // also leaves room for times cut to whole milliseconds.
    awaitTask(trigger->smartScan());
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(fakes.calledAt.value("favourites") - fakes.calledAt.value("announce"), 710);

    // With no passive discovery on, no pause: with a pause far longer than a loaded machine's steps,
    // the favourites follow the recheck well before it would have passed.
    trigger = std::make_unique<ScanTrigger>(dependencies(20s));
    // step() keeps the first time it sees for a name, so without this the times of the earlier
    // scan would be compared again.
    fakes.calledAt.clear();
    fakes.saved.multicastScan = false;
    fakes.saved.mdnsScan = false;
    awaitTask(trigger->smartScan());
    // The limit is half the 20 s pause: a pause taken by mistake would exceed it, while slow steps
    // still have 10 s to spare.
    EXPECT_LT(fakes.calledAt.value("favourites") - fakes.calledAt.value("recheck"), 10000);
}

TEST_F(ScanTriggerTest, ScansNeedAServerAndOneSmartScanAtATime) {
    fakes.listeningPort.reset();
    awaitTask(trigger->smartScan());
    awaitTask(trigger->quickScan(true));
    // Without a server not even the re-check of known devices is made.
    EXPECT_TRUE(fakes.calls.isEmpty());

    fakes.listeningPort = 41291;
    fakes.saved.fullNetScan = false;
    fakes.gates.insert("favourites", Completion());
    // Fetched before the scan starts, because the step removes the gate from the map when it
    // reaches it.
    Completion gate = fakes.gates.value("favourites");
    QCoro::Task<void> first = trigger->smartScan();
    // No device is paired here, hence the 0. From this point the first scan is held inside its
    // favourites step with the scanning flag up.
    ASSERT_TRUE(waitUntil([&] { return fakes.calls.contains("favourites 0"); }));
    EXPECT_TRUE(fakes.scanning);
    // Both calls are awaited while the first scan is still held, so they must return by themselves
    // and not queue behind it. Being forced does not let them through.
    awaitTask(trigger->smartScan(false, true));
    awaitTask(trigger->quickScan(true));
    EXPECT_EQ(fakes.calls, (QStringList{"recheck", "favourites 0"})) << "the second scans did nothing";
    gate.complete();
    awaitTask(std::move(first));
    EXPECT_FALSE(fakes.scanning);
}

TEST_F(ScanTriggerTest, QuickScan) {
    fakes.paired = {favourite("10.0.0.7")};
    fakes.saved.multicastScan = true;
    awaitTask(trigger->quickScan());
    // Without force the paired device is not probed, and the announcement is neither forced nor a
    // burst.
    EXPECT_EQ(fakes.calls, (QStringList{"recheck", "announce force 0 burst 0"}));

    fakes.calls.clear();
    awaitTask(trigger->quickScan(true));
    // Force adds the favourites' probes between the re-check and the announcement.
    EXPECT_EQ(fakes.calls, (QStringList{"recheck forced", "favourites 1", "announce force 1 burst 0"}));

    fakes.calls.clear();
    fakes.saved.multicastScan = false;
    awaitTask(trigger->quickScan());
    EXPECT_EQ(fakes.calls, (QStringList{"recheck"}));
}

TEST_F(ScanTriggerTest, FailuresEndInTheNetworkLogAndClearTheScanningFlag) {
    fakes.failures.insert("recheck", "no route");
    awaitTask(trigger->quickScan());
    // The re-check failure was used up by the quick scan, so the smart scan gets past that step
    // and fails at the favourites instead. Neither exception reaches awaitTask(); both end as log
    // lines.
    fakes.failures.insert("favourites", "broken list");
    awaitTask(trigger->smartScan());
    EXPECT_EQ(fakes.log,
              (QStringList{"[Scan] Quick scan failed: no route", "[Scan] Smart scan failed: broken list"}));
    EXPECT_FALSE(fakes.scanning);
}

TEST_F(ScanTriggerTest, NetworkRefreshPass) {
    // Both mDNS services are stopped before multicast restarts, even with mDNS switched off, and
    // started again after it only if mDNS is on and a server port is known. multicastRunning is
    // the answer of the restart: false makes the pass do the re-check itself. Port 41000 differs
    // from the fixture's 41291, which shows that the current port is advertised.
    const struct {
        const char* name;
        bool multicastRunning;
        bool mdns;
        std::optional<int> serverPort;
        QStringList calls;
    } cases[] = {
        {"multicast on re-checks inside its restart; mDNS comes back",
         true,
         true,
         41000,
         {"stop advertise", "stop browse", "restart multicast", "advertise 41000", "browse"}},
        {"multicast off: the known devices are re-checked here",
         false,
         true,
         41000,
         {"stop advertise", "stop browse", "restart multicast", "recheck", "advertise 41000", "browse"}},
        {"mDNS off stays off", true, false, 41000, {"stop advertise", "stop browse", "restart multicast"}},
        {"no server: nothing to advertise",
         true,
         true,
         std::nullopt,
         {"stop advertise", "stop browse", "restart multicast"}},
    };
    for (const auto& test : cases) {
        fakes.calls.clear();
        fakes.multicastRunning = test.multicastRunning;
        fakes.saved.mdnsScan = test.mdns;
        fakes.listeningPort = test.serverPort;
        awaitTask(trigger->requestNetworkRefresh());
        EXPECT_EQ(fakes.calls, test.calls) << test.name;
    }
}

TEST_F(ScanTriggerTest, RequestsDuringAPassFoldIntoOneMorePass) {
    fakes.gates.insert("stop advertise", Completion());
    Completion gate = fakes.gates.value("stop advertise");
    int finished = 0;
    std::vector<QCoro::Task<void>> callers;
    const auto request = [&] {
        // The pointers are passed as parameters, not captured: captures live in the lambda object,
        // which is gone at the end of this statement, while the coroutine is still waiting and
        // needs them later.
        callers.push_back([](ScanTrigger* trigger, int* done) -> QCoro::Task<void> {
            co_await trigger->requestNetworkRefresh();
            ++*done;
        }(trigger.get(), &finished));
    };
    request();
    // One call means that the first pass is held at "stop advertise", so the next three requests
    // arrive while it runs.
    ASSERT_TRUE(waitUntil([&] { return fakes.calls.size() == 1; }));
    request();
    request();
    request();
    gate.complete();
    // All four callers return, the first and the three that were folded together, though only two
    // passes were run.
    ASSERT_TRUE(waitUntil([&] { return finished == 4; }));
    EXPECT_EQ(fakes.calls.count("restart multicast"), 2) << "one pass, then exactly one more";

    // Idle again: the next request runs a pass of its own.
    awaitTask(trigger->requestNetworkRefresh());
    EXPECT_EQ(fakes.calls.count("restart multicast"), 3);
}

TEST_F(ScanTriggerTest, AFailedPassReachesTheCallersOnlyWithoutANewerRequest) {
    fakes.failures.insert("multicast", "socket gone");
    // No other request is waiting, so the exception goes to the one caller. This pass already
    // counts as the first "restart multicast".
    EXPECT_THROW(awaitTask(trigger->requestNetworkRefresh()), std::runtime_error);

    // A request arriving during the failing pass: its own pass runs and nobody sees the failure.
    fakes.failures.insert("multicast", "socket gone");
    // With a gate and a failure on the same step, the pass is held at the restart and throws only
    // after the gate opens, which leaves time for a newer request.
    fakes.gates.insert("multicast", Completion());
    Completion gate = fakes.gates.value("multicast");
    bool firstFailed = false;
    bool firstDone = false;
    auto first = [](ScanTrigger* trigger, bool* failed, bool* done) -> QCoro::Task<void> {
        try {
            co_await trigger->requestNetworkRefresh();
        } catch (const std::exception&) {
            *failed = true;
        }
        *done = true;
    }(trigger.get(), &firstFailed, &firstDone);
    // The count includes the failed pass above, so 2 means that the new pass has reached its gate.
    ASSERT_TRUE(waitUntil([&] { return fakes.calls.count("restart multicast") == 2; }));
    // Must be made before the gate opens; otherwise the failing pass would have no newer request
    // and its exception would reach the first caller.
    auto second = trigger->requestNetworkRefresh();
    gate.complete();
    // Would throw here if the failure reached the second caller. The pass run for it succeeds
    // because the failure has been used up.
    awaitTask(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(firstFailed);
    // Three restarts: the pass that failed alone, the one that failed with a newer request
    // waiting, and the pass run for that request.
    EXPECT_EQ(fakes.calls.count("restart multicast"), 3);
}

} // namespace
