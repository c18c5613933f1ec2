/*
 * Coroutines that ask one endpoint who it is and pass the answer to the list and to the stored
 * addresses of paired devices. Info probes go through requestDevice; hellos go through helloOnce,
 * which shares a running or recent hello and otherwise calls helloAndMerge. This object may be
 * destroyed, or the list stop being discoverable, during a wait, so each coroutine copies alive_
 * beforehand and checks the copy before it touches a member again.
 */
#include "net/nearby/NearbyProbes.h"

#include "net/Loggers.h"
#include "net/discovery/SameFingerprint.h"
#include "net/nearby/DeviceRequests.h"
#include "net/nearby/NearbyContext.h"
#include "net/nearby/NearbyDevicesNotifier.h"

#include <QCoroSignal>

namespace {

QString endpoint(const QString& ip, int port) {
    return ip + QLatin1Char(':') + QString::number(port);
}

} // namespace

NearbyProbes::NearbyProbes(Dependencies deps)
    : deps_(std::move(deps)) {}

NearbyProbes::~NearbyProbes() {
    *alive_ = false;
    // Wakes the callers waiting in helloOnce. alive_ is already false by then, so they return
    // empty without reading members that are going away.
    for (const auto& flight : std::as_const(helloInFlight_)) {
        flight->done = true;
        Q_EMIT flight->finished();
    }
}

QCoro::Task<bool> NearbyProbes::probeDevice(Device device) {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> expected = device.fingerprint;
    const std::optional<Device> answer = co_await requestDevice(device.ip, device.port, expected);
    if (!*alive)
        co_return false;
    // requestDevice also gives nothing when the list is not discoverable, so the entry is removed
    // in that case too.
    if (!answer) {
        deps_.list.removeNearbyDevice(device.ip);
        co_return false;
    }
    deps_.list.upsertNearbyDevice(*answer);
    co_return true;
}

QCoro::Task<void> NearbyProbes::registerAnnouncingPeer(QString ip, int port,
                                                       std::optional<QString> fingerprint) {
    if (!deps_.list.state().discoverable)
        co_return;
    const std::optional<Device> known = deps_.list.state().deviceAt(ip);
    // Only a listing at the same port and with no conflicting fingerprint spares the probe; a new
    // port or another fingerprint at this address leads to a fresh request.
    if (known && known->port == port && (!fingerprint || sameFingerprint(*fingerprint, known->fingerprint)))
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<Device> answer = co_await requestDevice(ip, port, fingerprint);
    if (*alive && answer && deps_.list.state().discoverable)
        deps_.list.upsertNearbyDevice(*answer);
}

NearbyProbes::DeviceTask NearbyProbes::requestDevice(QString ip, int port,
                                                     std::optional<QString> fingerprint) {
    if (!deps_.list.state().discoverable)
        co_return std::nullopt;
    qCDebug(logNearbyDevices).noquote() << "Requesting" << ip;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<Device> device = co_await deps_.requests.fetchDeviceInfo(false, ip, port, fingerprint);
    if (*alive && device && deps_.list.state().discoverable)
        deps_.context.updateFavoriteAddress(*device);
    co_return device;
}

std::optional<Device> NearbyProbes::cachedDeviceCheck(const std::optional<Device>& device,
                                                      const std::optional<QString>& fingerprint) {
    if (!device)
        return std::nullopt;
    if (!fingerprint || sameFingerprint(*fingerprint, device->fingerprint))
        return device;
    deps_.addLog(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from %1").arg(device->ip));
    return std::nullopt;
}

NearbyProbes::DeviceTask NearbyProbes::helloOnce(QString ip, int port, std::optional<QString> fingerprint) {
    if (!deps_.list.state().discoverable)
        co_return std::nullopt;
    const QString endpointKey = endpoint(ip, port);
    const std::shared_ptr<bool> alive = alive_;
    // The copied pointer keeps the flight alive while this caller waits, even after its owner has
    // taken it out of the hash.
    if (const auto pending = helloInFlight_.value(endpointKey)) {
        if (!pending->done)
            co_await qCoro(pending.get(), &HelloFlight::finished);
        if (!*alive)
            co_return std::nullopt;
        // A waiter takes its result from the list, not from the flight, so a failed hello does not
        // throw here: the waiter gets whatever is listed at the address, or nothing.
        co_return cachedDeviceCheck(deps_.list.state().deviceAt(ip), fingerprint);
    }
    const std::optional<Device> known = deps_.list.state().deviceAt(ip);
    const auto lastHello = lastHelloAt_.constFind(endpointKey);
    // The reuse time counts from the hello's start: one started at 10 000 serves callers until 14
    // 999, and at 15 000 a new one goes out. Without a listed device at this port there is nothing
    // to reuse.
    if (known && known->port == port && lastHello != lastHelloAt_.constEnd() &&
        now() - *lastHello < helloReuseMs)
        co_return cachedDeviceCheck(known, fingerprint);

    const auto flight = std::make_shared<HelloFlight>();
    // Registered before the first wait, so that a second caller for this endpoint finds the flight
    // instead of sending its own hello.
    helloInFlight_.insert(endpointKey, flight);
    noteHelloStart(endpointKey);
    std::optional<Device> device;
    std::exception_ptr failure;
    // An exception is held back until the flight is removed and its waiters are woken; otherwise
    // they would wait on and the endpoint would stay blocked.
    try {
        device = co_await helloAndMerge(ip, port, fingerprint);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return std::nullopt;
    if (helloInFlight_.value(endpointKey) == flight)
        helloInFlight_.remove(endpointKey);
    // Set before the signal, because a caller that finds the flight after `finished` was emitted
    // would wait for a signal that has already passed.
    flight->done = true;
    Q_EMIT flight->finished();
    if (failure)
        std::rethrow_exception(failure);
    co_return device;
}

void NearbyProbes::noteHelloStart(const QString& endpointKey) {
    const qint64 at = now();
    // Pruning comes before the insertion, which keeps the hash at 1024 entries or fewer. Entries
    // aged 5 000 ms or more can go freely, as helloOnce would not reuse them.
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

NearbyProbes::DeviceTask NearbyProbes::helloAndMerge(QString ip, int port,
                                                     std::optional<QString> fingerprint) {
    if (!deps_.list.state().discoverable)
        co_return std::nullopt;
    qCDebug(logNearbyDevices).noquote() << "Sending /HELLO to" << ip;
    const std::shared_ptr<bool> alive = alive_;
    std::optional<Device> device = co_await deps_.requests.sendHello(fingerprint, ip, port);
    if (*alive && device && deps_.list.state().discoverable) {
        deps_.list.upsertNearbyDevice(*device);
        deps_.context.updateFavoriteAddress(*device);
    }
    co_return device;
}
