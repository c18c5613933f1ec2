#include "net/nearby/NearbyDevicesNotifier.h"

#include "net/Loggers.h"
#include "net/discovery/SameFingerprint.h"

#include <QCoroSignal>

namespace {

QString key(const QString& fingerprint) {
    return fingerprint.toLower();
}

QString endpoint(const QString& ip, int port) {
    return ip + QLatin1Char(':') + QString::number(port);
}

} // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(Dependencies deps, QObject* parent)
    : Notifier<NearbyDevicesState>(NearbyDevicesState{}, parent)
    , deps_(std::move(deps)) {
    heartbeatTimer_.setInterval(heartbeatPeriodMs);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &NearbyDevicesNotifier::runHeartbeats);
    heartbeatTimer_.start();
    suspectTimer_.setSingleShot(true);
    suspectTimer_.setInterval(suspectDelayMs);
    connect(&suspectTimer_, &QTimer::timeout, this, &NearbyDevicesNotifier::runHeartbeats);
}

NearbyDevicesNotifier::~NearbyDevicesNotifier() {
    *alive_ = false;
    if (heartbeatPool_)
        heartbeatPool_->cancel();
    if (recheckPool_)
        recheckPool_->cancel();
    for (const auto& flight : std::as_const(helloInFlight_)) {
        flight->done = true;
        Q_EMIT flight->finished();
    }
}

DevicePresence& NearbyDevicesNotifier::presence(const QString& fingerprint) {
    return presence_[key(fingerprint)];
}

std::optional<DevicePresence> NearbyDevicesNotifier::presenceOf(const QString& fingerprint) const {
    const auto found = presence_.constFind(key(fingerprint));
    if (found == presence_.constEnd())
        return std::nullopt;
    return *found;
}

bool NearbyDevicesNotifier::recentSighting(const DevicePresence& record, qint64 at) const {
    const std::optional<qint64> latest = record.latestPassiveSighting();
    return latest && at - *latest <= recentSightingMs;
}

std::optional<qint64> NearbyDevicesNotifier::lastAlive(const Device& device, qint64 at) const {
    const std::optional<DevicePresence> record = presenceOf(device.fingerprint);
    std::optional<qint64> active;
    if (const auto seen = lastSeenByIp_.constFind(device.ip); seen != lastSeenByIp_.constEnd())
        active = *seen;
    else if (record)
        active = record->lastSeen;
    std::optional<qint64> passive;
    if (record && recentSighting(*record, at))
        passive = record->latestPassiveSighting();
    if (!active)
        return passive;
    if (!passive)
        return active;
    return std::max(*active, *passive);
}

bool NearbyDevicesNotifier::stale(const Device& device, qint64 at) const {
    const std::optional<qint64> alive = lastAlive(device, at);
    return !alive || at - *alive > staleAfterMs;
}

bool NearbyDevicesNotifier::due(const Device& device, qint64 at) const {
    const std::optional<DevicePresence> record = presenceOf(device.fingerprint);
    if (!record || stale(device, at) || !record->lastCheckAt)
        return true;
    const qint64 interval = recentSighting(*record, at) ? recheckWithSightingMs : recheckMs;
    return at - *record->lastCheckAt >= interval;
}

void NearbyDevicesNotifier::publish(QList<Device> devices) {
    NearbyDevicesState next = state();
    next.devices = std::move(devices);
    setState(std::move(next));
}

void NearbyDevicesNotifier::dropSuspect(const QString& fingerprint) {
    suspects_.remove(key(fingerprint));
    if (suspects_.isEmpty())
        suspectTimer_.stop();
}

int NearbyDevicesNotifier::keepRank(const Device& device, const QSet<QString>& busy) const {
    if (busy.contains(key(device.fingerprint)))
        return 2;
    return deps_.context.isPaired(device.fingerprint) ? 1 : 0;
}

std::optional<Device> NearbyDevicesNotifier::displacedBy(const Device& newcomer, qint64 at) const {
    const QSet<QString> busy = deps_.context.busyFingerprints();
    const int rank = keepRank(newcomer, busy);
    std::optional<Device> displaced;
    int displacedRank = 0;
    std::optional<qint64> displacedAlive;
    for (const Device& listed : state().devices) {
        const int listedRank = keepRank(listed, busy);
        if (listedRank == 2 || listedRank > rank)
            continue;
        const std::optional<qint64> alive = lastAlive(listed, at);
        const bool better = !displaced || listedRank < displacedRank ||
                            (listedRank == displacedRank && alive < displacedAlive);
        if (better) {
            displaced = listed;
            displacedRank = listedRank;
            displacedAlive = alive;
        }
    }
    return displaced;
}

void NearbyDevicesNotifier::forget(const Device& device) {
    lastSeenByIp_.remove(device.ip);
    dropSuspect(device.fingerprint);
    presence_.remove(key(device.fingerprint));
}

void NearbyDevicesNotifier::upsertNearbyDevice(const Device& device) {
    const qint64 at = now();
    const std::optional<Device> existing = findDeviceByFingerprint(device.fingerprint);
    std::optional<Device> displaced;
    if (!existing && !state().deviceAt(device.ip) && state().devices.size() >= maxListedDevices) {
        displaced = displacedBy(device, at);
        if (!displaced) {
            qCDebug(logNearbyDevices).noquote() << "Nearby list full, not listing" << device.ip;
            return;
        }
    }
    lastSeenByIp_[device.ip] = at;
    DevicePresence& record = presence(device.fingerprint);
    record.lastSeen = at;
    record.lastCheckAt = at;
    record.failedChecks = 0;
    dropSuspect(device.fingerprint);

    if (existing && *existing == device)
        return;
    QList<Device> devices = state().devices;
    if (displaced) {
        qCDebug(logNearbyDevices).noquote()
            << "Nearby list full," << displaced->ip << "makes room for" << device.ip;
        forget(*displaced);
        devices.removeIf([&](const Device& listed) { return listed.ip == displaced->ip; });
    }
    if (existing && existing->ip != device.ip) {
        lastSeenByIp_.remove(existing->ip);
        devices.removeIf([&](const Device& listed) { return listed.ip == existing->ip; });
        devices.removeIf([&](const Device& listed) { return listed.ip == device.ip; });
        devices.append(device);
        publish(std::move(devices));
        deps_.addLog(QStringLiteral("[TCP] Updated %1, %2 => %3").arg(device.alias, existing->ip, device.ip));
        return;
    }
    const auto at_ip = std::find_if(devices.begin(), devices.end(),
                                    [&](const Device& listed) { return listed.ip == device.ip; });
    if (at_ip != devices.end())
        *at_ip = device;
    else
        devices.append(device);
    publish(std::move(devices));
    deps_.addLog(
        (existing ? QStringLiteral("[TCP] Updated %1, %2") : QStringLiteral("[TCP] Discovered %1, %2"))
            .arg(device.alias, device.ip));
}

bool NearbyDevicesNotifier::removeNearbyDevice(const QString& ip, const std::optional<QString>& fingerprint) {
    const std::optional<Device> listed = state().deviceAt(ip);
    if (!listed)
        return false;
    if (fingerprint && !sameFingerprint(*fingerprint, listed->fingerprint)) {
        deps_.addLog(
            QStringLiteral("[UDP] Ignored exit announcement from %1 with mismatched fingerprint").arg(ip));
        return false;
    }
    QList<Device> devices = state().devices;
    devices.removeIf([&](const Device& device) { return device.ip == ip; });
    publish(std::move(devices));
    forget(*listed);
    return true;
}

void NearbyDevicesNotifier::sweepPresence(qint64 at) {
    QSet<QString> listed;
    for (const Device& device : state().devices)
        listed.insert(key(device.fingerprint));
    presence_.removeIf([&](const QHash<QString, DevicePresence>::iterator& entry) {
        return !listed.contains(entry.key()) && !recentSighting(entry.value(), at);
    });
}

void NearbyDevicesNotifier::expireStaleDevices() {
    const qint64 at = now();
    sweepPresence(at);
    if (state().devices.isEmpty())
        return;
    const QSet<QString> busy = deps_.context.busyFingerprints();
    QSet<QString> gone;
    for (const Device& device : state().devices)
        if (!busy.contains(key(device.fingerprint)) && stale(device, at))
            gone.insert(device.ip);
    if (gone.isEmpty())
        return;
    QList<Device> devices = state().devices;
    for (const Device& device : std::as_const(devices)) {
        if (!gone.contains(device.ip))
            continue;
        lastSeenByIp_.remove(device.ip);
        presence_.remove(key(device.fingerprint));
        suspects_.remove(key(device.fingerprint));
    }
    if (suspects_.isEmpty())
        suspectTimer_.stop();
    devices.removeIf([&](const Device& device) { return gone.contains(device.ip); });
    publish(std::move(devices));
}

void NearbyDevicesNotifier::clearNearbyDevices() {
    lastSeenByIp_.clear();
    presence_.clear();
    suspects_.clear();
    suspectTimer_.stop();
    publish({});
}

void NearbyDevicesNotifier::markPassivePresence(const QString& fingerprint, PresenceSource source) {
    if (fingerprint.isEmpty())
        return;
    const qint64 at = now();
    if (!lastSweepAt_ || at - *lastSweepAt_ >= sweepIntervalMs) {
        lastSweepAt_ = at;
        sweepPresence(at);
    }
    if (!presence_.contains(key(fingerprint)) && presence_.size() >= maxListedDevices + maxUnlistedPresence) {
        sweepPresence(at);
        if (presence_.size() >= maxListedDevices + maxUnlistedPresence) {
            qCDebug(logNearbyDevices).noquote()
                << "Too many devices sighted, not keeping a sighting from" << enumName(source);
            return;
        }
    }
    DevicePresence& record = presence(fingerprint);
    (source == PresenceSource::mdns ? record.mdnsSeenAt : record.udpSeenAt) = at;
}

void NearbyDevicesNotifier::forgetMdnsPresence(const QString& fingerprint, const QString& ip, int port) {
    std::optional<Device> device = findDeviceByFingerprint(fingerprint);
    if (!device)
        for (const Device& listed : state().devices)
            if (listed.ip == ip && listed.port == port) {
                device = listed;
                break;
            }
    const QString recordKey = key(device ? device->fingerprint : fingerprint);
    if (recordKey.isEmpty())
        return;
    if (const auto record = presence_.find(recordKey); record != presence_.end())
        record->mdnsSeenAt.reset();
    if (device) {
        suspects_.insert(key(device->fingerprint));
        runHeartbeats();
    }
}

std::optional<Device> NearbyDevicesNotifier::findDeviceByFingerprint(const QString& fingerprint) const {
    for (const Device& device : state().devices)
        if (sameFingerprint(fingerprint, device.fingerprint))
            return device;
    return std::nullopt;
}

void NearbyDevicesNotifier::runHeartbeats() {
    if (heartbeatInFlight_ == 0) {
        const quint64 pass = ++nextPassId_;
        heartbeatInFlight_ = pass;
        heartbeatDone_ = Completion();
        [](NearbyDevicesNotifier* self, quint64 pass, std::shared_ptr<bool> alive,
           Completion done) -> QCoro::Task<void> {
            co_await self->heartbeatPass();
            if (*alive) {
                if (self->heartbeatInFlight_ == pass)
                    self->heartbeatInFlight_ = 0;
                self->armSuspectTimer();
            }
            done.complete();
        }(this, pass, alive_, heartbeatDone_);
        return;
    }
    armSuspectTimer();
}

void NearbyDevicesNotifier::armSuspectTimer() {
    if (suspectTimer_.isActive())
        return;
    const QSet<QString> busy = deps_.context.busyFingerprints();
    for (const Device& device : state().devices) {
        const QString fingerprint = key(device.fingerprint);
        if (!busy.contains(fingerprint) && suspects_.contains(fingerprint)) {
            suspectTimer_.start();
            return;
        }
    }
}

QCoro::Task<void> NearbyDevicesNotifier::heartbeatPass() {
    if (!state().discoverable || state().scanningNow || recheckInFlight_ || !deps_.context.serverRunning())
        co_return;
    expireStaleDevices();
    if (state().devices.isEmpty())
        co_return;
    const qint64 at = now();
    const QSet<QString> busy = deps_.context.busyFingerprints();
    const int limit = deps_.checksPerPass;
    QList<Device> batch;
    QList<Device> rest;
    for (const Device& device : state().devices) {
        if (busy.contains(key(device.fingerprint)))
            continue;
        if (suspects_.contains(key(device.fingerprint)) && batch.size() < limit)
            batch.append(device);
        else
            rest.append(device);
    }
    for (const Device& device : std::as_const(rest)) {
        if (batch.size() >= limit)
            break;
        if (due(device, at))
            batch.append(device);
    }
    if (batch.isEmpty())
        co_return;

    std::deque<BoundedJobPool<HeartbeatResult>::Job> jobs;
    for (const Device& device : std::as_const(batch))
        jobs.push_back([this, device, at, alive = alive_]() -> QCoro::Task<HeartbeatResult> {
            presence(device.fingerprint).lastCheckAt = at;
            if (!state().discoverable)
                co_return HeartbeatResult{device, std::nullopt};
            qCDebug(logNearbyDevices).noquote() << "Checking" << device.ip;
            const std::optional<QString> expected = device.fingerprint;
            std::optional<Device> answer =
                co_await deps_.requests.fetchDeviceInfo(false, device.ip, device.port, expected);
            if (!*alive || !state().discoverable)
                answer.reset();
            co_return HeartbeatResult{device, std::move(answer)};
        });
    HelloFlight passDone; // finished when the pool closes
    heartbeatPool_ = BoundedJobPool<HeartbeatResult>::start(
        std::move(jobs), limit,
        [this](HeartbeatResult result) {
            if (state().discoverable)
                applyHeartbeatResult(result);
        },
        [&passDone] {
            passDone.done = true;
            Q_EMIT passDone.finished();
        });
    const std::shared_ptr<bool> alive = alive_;
    if (!passDone.done)
        co_await qCoro(&passDone, &HelloFlight::finished);
    if (*alive)
        heartbeatPool_.reset();
}

void NearbyDevicesNotifier::applyHeartbeatResult(const HeartbeatResult& result) {
    const Device& device = result.device;
    DevicePresence& record = presence(device.fingerprint);
    if (result.answer) {
        upsertNearbyDevice(*result.answer);
        return;
    }
    const int failed = ++record.failedChecks;
    const qint64 at = now();
    const int threshold = recentSighting(record, at) ? 2 : 1;
    if (failed < threshold && !stale(device, at))
        return;
    deps_.addLog(QStringLiteral("[TCP] Removed %1, %2 after %3 failed heartbeat checks")
                     .arg(device.alias, device.ip)
                     .arg(failed));
    removeNearbyDevice(device.ip);
}

void NearbyDevicesNotifier::setScanningNow(bool scanning) {
    if (state().scanningNow == scanning)
        return;
    NearbyDevicesState next = state();
    next.scanningNow = scanning;
    setState(std::move(next));
}

void NearbyDevicesNotifier::setSubnetScanRunning(const QString& localIp, bool running) {
    if (state().runningIps.contains(localIp) == running)
        return;
    NearbyDevicesState next = state();
    if (running)
        next.runningIps.insert(localIp);
    else
        next.runningIps.remove(localIp);
    setState(std::move(next));
}

QCoro::Task<void> NearbyDevicesNotifier::refreshKnownDevices(bool force) {
    const std::shared_ptr<bool> alive = alive_;
    while (state().discoverable) {
        if (recheckInFlight_) {
            const Completion running = recheckInFlight_->done;
            co_await running.wait();
            co_return;
        }
        if (heartbeatInFlight_ != 0) {
            const Completion pass = heartbeatDone_;
            co_await pass.wait();
            if (!*alive)
                co_return;
            continue;
        }
        if (!force && lastRefreshAt_ && now() - *lastRefreshAt_ < recheckThrottleMs)
            co_return;

        const Recheck mine{++nextRecheckId_, Completion()};
        recheckInFlight_ = mine;
        std::exception_ptr failure;
        try {
            co_await recheckKnownDevices();
        } catch (...) {
            failure = std::current_exception();
        }
        if (*alive) {
            lastRefreshAt_ = now();
            if (recheckInFlight_ && recheckInFlight_->id == mine.id)
                recheckInFlight_.reset();
        }
        Completion done = mine.done;
        if (failure) {
            done.fail(failure);
            std::rethrow_exception(failure);
        }
        done.complete();
        co_return;
    }
}

QCoro::Task<void> NearbyDevicesNotifier::recheckKnownDevices() {
    if (!state().discoverable)
        co_return;
    expireStaleDevices();
    const QSet<QString> busy = deps_.context.busyFingerprints();
    std::deque<BoundedJobPool<HeartbeatResult>::Job> jobs;
    for (const Device& device : state().devices)
        if (!busy.contains(key(device.fingerprint)))
            jobs.push_back([this, device] { return recheckJob(device); });
    if (jobs.empty())
        co_return;

    const std::shared_ptr<bool> alive = alive_;
    Completion done;
    recheckPool_ = BoundedJobPool<HeartbeatResult>::start(
        std::move(jobs), probesAtOnce,
        [this](HeartbeatResult result) {
            // Once discovery is off, no late answer changes the list.
            if (!state().discoverable)
                return;
            if (result.answer)
                upsertNearbyDevice(*result.answer);
            else
                removeNearbyDevice(result.device.ip);
        },
        [done]() mutable { done.complete(); });
    co_await done.wait();
    if (*alive)
        recheckPool_.reset();
}

QCoro::Task<NearbyDevicesNotifier::HeartbeatResult> NearbyDevicesNotifier::recheckJob(Device device) {
    if (!state().discoverable)
        co_return HeartbeatResult{device, std::nullopt};
    qCDebug(logNearbyDevices).noquote() << "Checking" << device.ip;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> expected = device.fingerprint;
    std::optional<Device> answer =
        co_await deps_.requests.fetchDeviceInfo(false, device.ip, device.port, expected);
    if (!*alive || !state().discoverable)
        answer.reset();
    co_return HeartbeatResult{device, std::move(answer)};
}

QCoro::Task<bool> NearbyDevicesNotifier::probeDevice(Device device) {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> expected = device.fingerprint;
    const std::optional<Device> answer = co_await requestDevice(device.ip, device.port, expected);
    if (!*alive)
        co_return false;
    if (!answer) {
        removeNearbyDevice(device.ip);
        co_return false;
    }
    upsertNearbyDevice(*answer);
    co_return true;
}

QCoro::Task<void> NearbyDevicesNotifier::registerAnnouncingPeer(QString ip, int port,
                                                                std::optional<QString> fingerprint) {
    if (!state().discoverable)
        co_return;
    const std::optional<Device> known = state().deviceAt(ip);
    if (known && known->port == port && (!fingerprint || sameFingerprint(*fingerprint, known->fingerprint)))
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<Device> answer = co_await requestDevice(ip, port, fingerprint);
    if (*alive && answer && state().discoverable)
        upsertNearbyDevice(*answer);
}

NearbyDevicesNotifier::DeviceTask NearbyDevicesNotifier::requestDevice(QString ip, int port,
                                                                       std::optional<QString> fingerprint) {
    if (!state().discoverable)
        co_return std::nullopt;
    qCDebug(logNearbyDevices).noquote() << "Requesting" << ip;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<Device> device = co_await deps_.requests.fetchDeviceInfo(false, ip, port, fingerprint);
    if (*alive && device && state().discoverable)
        deps_.context.updateFavoriteAddress(*device);
    co_return device;
}

std::optional<Device> NearbyDevicesNotifier::cachedDeviceCheck(const std::optional<Device>& device,
                                                               const std::optional<QString>& fingerprint) {
    if (!device)
        return std::nullopt;
    if (!fingerprint || sameFingerprint(*fingerprint, device->fingerprint))
        return device;
    deps_.addLog(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from %1").arg(device->ip));
    return std::nullopt;
}

NearbyDevicesNotifier::DeviceTask NearbyDevicesNotifier::helloOnce(QString ip, int port,
                                                                   std::optional<QString> fingerprint) {
    if (!state().discoverable)
        co_return std::nullopt;
    const QString endpointKey = endpoint(ip, port);
    const std::shared_ptr<bool> alive = alive_;
    if (const auto pending = helloInFlight_.value(endpointKey)) {
        if (!pending->done)
            co_await qCoro(pending.get(), &HelloFlight::finished);
        if (!*alive)
            co_return std::nullopt;
        co_return cachedDeviceCheck(state().deviceAt(ip), fingerprint);
    }
    const std::optional<Device> known = state().deviceAt(ip);
    const auto lastHello = lastHelloAt_.constFind(endpointKey);
    if (known && known->port == port && lastHello != lastHelloAt_.constEnd() &&
        now() - *lastHello < helloReuseMs)
        co_return cachedDeviceCheck(known, fingerprint);

    const auto flight = std::make_shared<HelloFlight>();
    helloInFlight_.insert(endpointKey, flight);
    noteHelloStart(endpointKey);
    std::optional<Device> device;
    std::exception_ptr failure;
    try {
        device = co_await helloAndMerge(ip, port, fingerprint);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return std::nullopt;
    if (helloInFlight_.value(endpointKey) == flight)
        helloInFlight_.remove(endpointKey);
    flight->done = true;
    Q_EMIT flight->finished();
    if (failure)
        std::rethrow_exception(failure);
    co_return device;
}

void NearbyDevicesNotifier::noteHelloStart(const QString& endpointKey) {
    const qint64 at = now();
    if (lastHelloAt_.size() >= maxHelloTimes)
        lastHelloAt_.removeIf([at](const QHash<QString, qint64>::iterator& entry) {
            return at - entry.value() >= helloReuseMs;
        });
    // Only when that many hellos started within the reuse time: forgetting them just lets the next
    // hello to those endpoints go out sooner.
    if (lastHelloAt_.size() >= maxHelloTimes)
        lastHelloAt_.clear();
    lastHelloAt_.insert(endpointKey, at);
}

NearbyDevicesNotifier::DeviceTask NearbyDevicesNotifier::helloAndMerge(QString ip, int port,
                                                                       std::optional<QString> fingerprint) {
    if (!state().discoverable)
        co_return std::nullopt;
    qCDebug(logNearbyDevices).noquote() << "Sending /HELLO to" << ip;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<Device> device = co_await deps_.requests.sendHello(fingerprint, ip, port);
    if (*alive && device && state().discoverable) {
        upsertNearbyDevice(*device);
        deps_.context.updateFavoriteAddress(*device);
    }
    co_return device;
}
