/*
 * Turns each search into a queue of probe jobs, runs them through a bounded pool and waits until
 * the pool closes. Devices reach the list through a sink that checks discoverability at each
 * delivery, so results arriving after it is switched off are dropped. Running pools are kept in
 * scanPools_ or otherPools_ so that the destructor can cancel them. After a wait, a copy of alive_
 * tells whether those members may still be touched.
 */
#include "net/nearby/NearbyScanner.h"

#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/network/IpRange.h"
#include "net/network/Ipv4Address.h"

NearbyScanner::NearbyScanner(NearbyDevicesNotifier& nearby, Dependencies deps)
    : nearby_(nearby)
    , deps_(std::move(deps)) {}

NearbyScanner::~NearbyScanner() {
    *alive_ = false;
    // alive_ is cleared first, so a run that resumes because of a cancel does not change these
    // containers during the loops.
    for (const auto& pool : std::as_const(scanPools_))
        pool->cancel();
    for (const auto& pool : std::as_const(otherPools_))
        pool->cancel();
}

NearbyScanner::DeviceSink NearbyScanner::listWhileDiscoverable() {
    return [nearby = &nearby_](const Device& device) {
        if (nearby->state().discoverable)
            nearby->upsertNearbyDevice(device);
    };
}

// The close callback completes a copy of run.closed while the caller waits on the returned one, so
// copies of a Completion must share their state. Neither callback holds the scanner.
NearbyScanner::PoolRun NearbyScanner::startPool(std::deque<Pool::Job> jobs, int limit, DeviceSink found) {
    PoolRun run;
    run.pool = Pool::start(
        std::move(jobs), limit,
        [found = std::move(found)](std::optional<Device> device) {
            if (device)
                found(*device);
        },
        [closed = run.closed]() mutable { closed.complete(); });
    return run;
}

QCoro::Task<void> NearbyScanner::runPool(std::deque<Pool::Job> jobs, DeviceSink found) {
    const std::shared_ptr<bool> alive = alive_;
    const PoolRun run = startPool(std::move(jobs), NearbyDevicesNotifier::probesAtOnce, std::move(found));
    otherPools_.append(run.pool);
    co_await run.closed.wait();
    if (*alive)
        otherPools_.removeOne(run.pool);
}

QCoro::Task<void> NearbyScanner::probeFavoriteDevices(QList<FavoriteDevice> favourites) {
    if (!nearby_.state().discoverable)
        co_return;
    // A paired device with no server known is not dialled; one probe per address, for the first
    // paired device stored there with a server.
    favourites.removeIf([](const FavoriteDevice& favourite) { return !favourite.hasKnownServer(); });
    // Decides which paired device speaks for an address stored more than once: with f1 and then f2
    // at the same address, only f1 is probed.
    QHash<QString, QString> firstAtIp;
    for (const FavoriteDevice& favourite : std::as_const(favourites))
        if (!firstAtIp.contains(favourite.ip))
            firstAtIp.insert(favourite.ip, favourite.fingerprint);
    std::deque<Pool::Job> jobs;
    for (const FavoriteDevice& favourite : std::as_const(favourites)) {
        if (nearby_.state().deviceAt(favourite.ip) || firstAtIp.value(favourite.ip) != favourite.fingerprint)
            continue;
        // With the entry gone, a repeat of the same address and non-empty fingerprint no longer
        // matches and is not queued twice.
        firstAtIp.remove(favourite.ip);
        jobs.push_back(
            [nearby = &nearby_, ip = favourite.ip, port = favourite.port,
             fingerprint = favourite.fingerprint] { return nearby->requestDevice(ip, port, fingerprint); });
    }
    if (jobs.empty())
        co_return;
    DeviceSink list = listWhileDiscoverable();
    co_await runPool(std::move(jobs), std::move(list));
}

QCoro::Task<void> NearbyScanner::scanInterface(QSet<QString> excluded, QString localIp, int port,
                                               std::optional<int> poolSize) {
    if (!nearby_.state().discoverable || nearby_.state().runningIps.contains(localIp))
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    nearby_.setSubnetScanRunning(localIp, true);
    std::exception_ptr failure;
    // The running mark must be cleared after a failure too, or the check above would turn away
    // every later scan of this address. The exception goes on to the caller afterwards.
    try {
        DeviceSink list = listWhileDiscoverable();
        co_await scanSubnet(localIp, port, std::move(excluded), poolSize, std::move(list));
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        nearby_.setSubnetScanRunning(localIp, false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> NearbyScanner::scanSubnet(QString localIp, int port, QSet<QString> excluded,
                                            std::optional<int> poolSize, DeviceSink found) {
    const std::optional<quint32> local = ipv4ToInt(localIp);
    if (!local) {
        deps_.addLog("[Scan] Cannot scan the subnet of " + localIp + ": not an IPv4 address");
        co_return;
    }
    // Clears the last octet: a local address ending in .37 gives a base ending in .0, and the loop
    // offers .1 to .254 without .37, at most 253 candidates.
    const quint32 base = *local & 0xffffff00u;
    QStringList candidates;
    for (quint32 host = 1; host <= 254; ++host) {
        const QString ip = intToIpv4(base + host);
        // Addresses are compared as text, so localIp and the excluded ones must be spelled the way
        // intToIpv4 writes them.
        if (ip != localIp && !excluded.contains(ip) && !nearby_.state().deviceAt(ip))
            candidates.append(ip);
    }
    if (candidates.isEmpty())
        candidates.append(localIp);

    // Taken out of the hash before the new pool goes in; the earlier run then fails the comparison
    // at its end and leaves the new entry alone.
    if (const std::shared_ptr<Pool> previous = scanPools_.take(localIp))
        previous->cancel();
    std::deque<Pool::Job> jobs;
    // These jobs hold the scanner itself, unlike those of the other searches, which hold only the
    // list.
    for (const QString& ip : std::as_const(candidates))
        jobs.push_back([this, ip, port] { return probeUnlisted(ip, port); });

    const std::shared_ptr<bool> alive = alive_;
    const PoolRun run =
        startPool(std::move(jobs), poolSize.value_or(NearbyDevicesNotifier::probesAtOnce), std::move(found));
    scanPools_.insert(localIp, run.pool);
    co_await run.closed.wait();
    if (*alive && scanPools_.value(localIp) == run.pool)
        scanPools_.remove(localIp);
}

QCoro::Task<std::optional<Device>> NearbyScanner::probeUnlisted(QString ip, int port) {
    // Listed meanwhile (an announcement, another scan): already known, not probed again.
    if (nearby_.state().deviceAt(ip))
        co_return std::nullopt;
    // No fingerprint is expected, since a subnet scan does not know who lives at an address.
    const std::optional<QString> anyFingerprint;
    co_return co_await nearby_.requestDevice(ip, port, anyFingerprint);
}

QCoro::Task<bool> NearbyScanner::scanCustomRange(QSet<QString> excluded, int port, QString rangeText) {
    if (!nearby_.state().discoverable)
        co_return false;
    const IpRangeParse parsed = parseIpRange(rangeText);
    if (!parsed.range) {
        deps_.addLog("[Scan] " + parsed.error);
        co_return false;
    }
    QStringList addresses;
    // The 64-bit counter lets a range ending at 0xffffffff finish; a 32-bit one would wrap to 0
    // and never pass the end.
    for (quint64 address = parsed.range->start; address <= parsed.range->end; ++address) {
        const QString ip = intToIpv4(quint32(address));
        if (isScannableHost(quint32(address)) && !excluded.contains(ip) && !nearby_.state().deviceAt(ip))
            addresses.append(ip);
    }
    if (addresses.isEmpty())
        co_return false;
    DeviceSink list = listWhileDiscoverable();
    co_await scanAddressList(std::move(addresses), port, std::move(list));
    // True means that addresses were probed, not that a device was found.
    co_return true;
}

// Takes the addresses as given: one listed after the caller built the list is still probed, as
// there is no check like that of probeUnlisted.
QCoro::Task<void> NearbyScanner::scanAddressList(QStringList addresses, int port, DeviceSink found) {
    std::deque<Pool::Job> jobs;
    for (const QString& ip : std::as_const(addresses))
        jobs.push_back(
            [nearby = &nearby_, ip, port] { return nearby->requestDevice(ip, port, std::nullopt); });
    if (jobs.empty())
        co_return;
    co_await runPool(std::move(jobs), std::move(found));
}
