/*
 * Runs the searches for other devices as coroutines over the interfaces in `deps_`. Both scans
 * turn back without a server port or while the scanning flag is set; the smart scan holds that
 * flag while its steps go from passive answers to active probes. Network refreshes ignore the flag
 * and are merged through a request counter and one shared completion. The trigger may be destroyed
 * while a coroutine waits, so a resumed coroutine checks its copy of `alive_` before touching
 * members again.
 */
#include "net/scan/ScanTrigger.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/network/Ipv4Address.h"

#include <QCoroTimer>
#include <algorithm>
#include <vector>

ScanTrigger::ScanTrigger(Dependencies deps)
    : deps_(std::move(deps)) {}

ScanTrigger::~ScanTrigger() {
    *alive_ = false;
}

int ScanTrigger::subnetPoolSize(int subnets) {
    // Four subnets get 256 / 4 = 64 probes each, before the cap. For 300 the division gives 0,
    // which is raised to 1, and a count of 0 is treated as 1.
    return std::min(NearbyDevicesNotifier::probesAtOnce,
                    std::max(1, subnetProbeBudget / std::max(1, subnets)));
}

QCoro::Task<void> ScanTrigger::quickScan(bool force) {
    if (!deps_.context.serverPort() || deps_.nearby.scanningNow())
        co_return;
    // The copy lives in the coroutine's frame, so the flag can still be read after the trigger is
    // gone.
    const std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await deps_.nearby.refreshKnownDevices(force);
        if (!*alive)
            co_return;
        if (force) {
            const QList<FavoriteDevice> favourites = deps_.context.favourites();
            co_await deps_.probes.probeFavoriteDevices(favourites);
            if (!*alive)
                co_return;
        }
        if (deps_.context.settings().multicastScan)
            deps_.multicast.announcePresence(force, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && *alive)
        deps_.addLog("[Scan] Quick scan failed: " + errorText(failure));
}

QCoro::Task<void> ScanTrigger::smartScan(bool startup, bool force) {
    if (!deps_.context.serverPort() || deps_.nearby.scanningNow())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    // Set before the first wait, so a scan requested meanwhile is turned away by the check above.
    deps_.nearby.setScanningNow(true);
    std::exception_ptr failure;
    try {
        co_await smartScanSteps(startup, force);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure)
        deps_.addLog("[Scan] Smart scan failed: " + errorText(failure));
    // Reached after success and failure alike; otherwise a failed scan would block every later
    // one.
    deps_.nearby.setScanningNow(false);
}

QCoro::Task<void> ScanTrigger::smartScanSteps(bool startup, bool force) {
    const std::shared_ptr<bool> alive = alive_;
    if (!startup) {
        co_await deps_.nearby.refreshKnownDevices(force);
        if (!*alive)
            co_return;
    }
    const SettingsState settings = deps_.context.settings();
    if (settings.mdnsScan) {
        co_await deps_.mdns.startMdnsBrowse();
        if (!*alive)
            co_return;
    }
    if (settings.multicastScan)
        deps_.multicast.announcePresence(force || startup, true);
    if (settings.multicastScan || settings.mdnsScan) {
        co_await QCoro::sleepFor(deps_.passiveAnswersPause);
        if (!*alive)
            co_return;
    }
    const QList<FavoriteDevice> favourites = deps_.context.favourites();
    co_await deps_.probes.probeFavoriteDevices(favourites);
    if (!*alive)
        co_return;

    // Read again because the waits above leave time for the user to change the settings; the range
    // and port below come from this newer copy.
    const SettingsState now = deps_.context.settings();
    if (!now.fullNetScan)
        co_return;
    // The addresses the favourites' probes asked already; one with no server known was not asked.
    QSet<QString> excluded;
    for (const FavoriteDevice& favourite : deps_.context.favourites())
        if (favourite.hasKnownServer())
            excluded.insert(favourite.ip);
    bool customDone = false;
    if (now.scanIpRange) {
        const QString range = *now.scanIpRange;
        customDone = co_await deps_.probes.scanCustomRange(excluded, now.port, range);
        if (!*alive)
            co_return;
    }
    const QStringList subnets = subnetRepresentatives(deps_.context.legacyScanAddresses());
    // A range that yielded no address leaves `customDone` false, so the scan falls back to the
    // local subnets.
    if (customDone || startup || subnets.isEmpty())
        co_return;
    // Every subnet at once, sharing the budget of probes in flight.
    const int poolSize = subnetPoolSize(int(subnets.size()));
    // A QCoro task starts running when it is called, so filling the vector sets all the subnet
    // scans going and the loop after it only collects their ends.
    std::vector<QCoro::Task<void>> scans;
    for (const QString& localIp : subnets)
        scans.push_back(deps_.probes.scanInterface(excluded, localIp, now.port, poolSize));
    for (const QCoro::Task<void>& scan : scans)
        co_await scan;
}

QCoro::Task<void> ScanTrigger::triggerSmartScan() {
    co_await smartScan(false, true);
}

QCoro::Task<void> ScanTrigger::requestNetworkRefresh() {
    // Counted before the check for a running refresh, so that a caller who joins also makes the
    // running loop do another pass.
    ++refreshRequests_;
    if (refreshRunning_) {
        const Completion running = *refreshRunning_;
        co_await running.wait();
        co_return;
    }
    const Completion started;
    // Stored before the run starts, because the run may finish without suspending and clears this
    // member itself.
    refreshRunning_ = started;
    runNetworkRefresh(started);
    co_await started.wait();
}

QCoro::Task<void> ScanTrigger::runNetworkRefresh(Completion done) {
    const std::shared_ptr<bool> alive = alive_;
    // Empty at first, which differs from any count, so at least one pass runs. If requests 2 and 3
    // arrive during the pass for 1, `handled` becomes 1, differs from 3, and a single further pass
    // covers both.
    std::optional<quint64> handled;
    while (handled != refreshRequests_) {
        const quint64 target = refreshRequests_;
        std::exception_ptr failure;
        try {
            co_await refreshPass();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) {
            done.complete();
            co_return;
        }
        if (failure) {
            qCWarning(logNetwork).noquote()
                << withError(QStringLiteral("Network refresh failed"), errorText(failure));
            // A failure reaches the waiters only if no newer request came in during the pass;
            // otherwise the next pass decides the outcome.
            if (target == refreshRequests_) {
                refreshRunning_.reset();
                done.fail(failure);
                co_return;
            }
        }
        handled = target;
    }
    // Cleared before the waiters are released, so a request made from then on starts a new run
    // rather than joining a finished one.
    refreshRunning_.reset();
    done.complete();
}

QCoro::Task<void> ScanTrigger::refreshPass() {
    const std::shared_ptr<bool> alive = alive_;
    co_await deps_.mdns.stopMdnsAdvertise();
    if (!*alive)
        co_return;
    co_await deps_.mdns.stopMdnsBrowse();
    if (!*alive)
        co_return;
    const bool multicastOn = co_await deps_.multicast.restartMulticast();
    if (!*alive)
        co_return;
    // A running listener's restart has re-checked the known devices already.
    if (!multicastOn) {
        co_await deps_.nearby.refreshKnownDevices(false);
        if (!*alive)
            co_return;
    }
    const std::optional<int> port = deps_.context.serverPort();
    // mDNS was stopped above and stays off when any of these conditions is missing.
    if (!port || !deps_.nearby.discoverable() || !deps_.context.settings().mdnsScan)
        co_return;
    co_await deps_.mdns.startMdnsAdvertise(*port);
    if (!*alive)
        co_return;
    co_await deps_.mdns.startMdnsBrowse();
}
