/*
 * Holds the published list of reachable devices and decides what enters, moves within or leaves
 * it. Sightings come in through the upsert, which enforces the size limit and one entry per
 * address; removal, expiry and clearing take entries out again. Each change edits a copy of the
 * state and publishes it whole, so observers never see a half-made list. Presence records and
 * heartbeat suspects are kept beside the list, so code that drops a device has to clear those as
 * well.
 */
#include "net/nearby/NearbyDevicesNotifier.h"

#include "net/Loggers.h"
#include "net/discovery/SameFingerprint.h"

namespace {

// Busy fingerprints are looked up in this form, so the set the context returns has to be in lower
// case.
QString key(const QString& fingerprint) {
    return fingerprint.toLower();
}

} // namespace

// The member order in the class matters here: deps_ is filled first because the later initializers
// read it, and presence_ exists before the heartbeat that is handed a reference to it.
NearbyDevicesNotifier::NearbyDevicesNotifier(Dependencies deps, QObject* parent)
    : Notifier<NearbyDevicesState>(NearbyDevicesState{}, parent)
    , deps_(std::move(deps))
    , probes_({.list = *this,
               .requests = deps_.requests,
               .context = deps_.context,
               .addLog = deps_.addLog,
               .clock = deps_.clock})
    , heartbeat_({.list = *this,
                  .presence = presence_,
                  .requests = deps_.requests,
                  .context = deps_.context,
                  .addLog = deps_.addLog,
                  .clock = deps_.clock,
                  .checksPerPass = deps_.checksPerPass}) {}

NearbyDevicesNotifier::~NearbyDevicesNotifier() = default;

void NearbyDevicesNotifier::publish(QList<Device> devices) {
    NearbyDevicesState next = state();
    next.devices = std::move(devices);
    setState(std::move(next));
}

// Ranks how firmly a device holds its place: 2 in a webcam session, 1 paired, 0 neither. The
// session is tested first, so a paired device in a session gets 2.
int NearbyDevicesNotifier::keepRank(const Device& device, const QSet<QString>& busy) const {
    if (busy.contains(key(device.fingerprint)))
        return 2;
    return deps_.context.isPaired(device.fingerprint) ? 1 : 0;
}

// Picks the lowest rank first and, within a rank, the device heard from longest ago. With a paired
// device last alive at 100 and two unpaired ones at 900 and 400, a paired newcomer displaces the
// one at 400: rank goes before age. If all listed devices outrank the newcomer, the result is
// empty and it is not listed.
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
        const std::optional<qint64> alive = presence_.lastAlive(listed, at);
        // An empty optional compares less than any time, so a device with no known sign of life
        // goes before those that have one. On a full tie the earlier entry stays chosen.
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
    presence_.forget(device);
    heartbeat_.dropSuspect(device.fingerprint);
}

void NearbyDevicesNotifier::upsertNearbyDevice(const Device& device) {
    const qint64 at = now();
    const std::optional<Device> existing = findDeviceByFingerprint(device.fingerprint);
    std::optional<Device> displaced;
    // Room is needed only when both fingerprint and address are new; otherwise an entry is
    // replaced and the list does not grow.
    if (!existing && !state().deviceAt(device.ip) && state().devices.size() >= maxListedDevices) {
        displaced = displacedBy(device, at);
        if (!displaced) {
            qCDebug(logNearbyDevices).noquote() << "Nearby list full, not listing" << device.ip;
            return;
        }
    }
    // Noted before the equality test below, so that a device seen again unchanged still counts as
    // alive although nothing is published.
    presence_.noteContact(device, at);
    heartbeat_.dropSuspect(device.fingerprint);

    if (existing && *existing == device)
        return;
    QList<Device> devices = state().devices;
    if (displaced) {
        qCDebug(logNearbyDevices).noquote()
            << "Nearby list full," << displaced->ip << "makes room for" << device.ip;
        forget(*displaced);
        devices.removeIf([&](const Device& listed) { return listed.ip == displaced->ip; });
    }
    // The device has moved, so its old entry goes, and so does any other device listed at the new
    // address, which keeps addresses unique. The moved device is appended and thus loses its
    // former position.
    if (existing && existing->ip != device.ip) {
        presence_.forgetAddress(existing->ip);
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
    // Without a fingerprint, whichever device is listed at the address is removed. With one, a
    // late exit message from a former holder of the address cannot remove the present one.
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

void NearbyDevicesNotifier::expireStaleDevices() {
    const qint64 at = now();
    // The sweep comes before the empty-list return, so it also runs while nothing is listed.
    presence_.sweep(state().devices, at);
    if (state().devices.isEmpty())
        return;
    const QSet<QString> busy = deps_.context.busyFingerprints();
    // Addresses are collected first so that all expired devices leave in a single publish.
    QSet<QString> gone;
    for (const Device& device : state().devices)
        if (!busy.contains(key(device.fingerprint)) && presence_.stale(device, at))
            gone.insert(device.ip);
    if (gone.isEmpty())
        return;
    QList<Device> devices = state().devices;
    for (const Device& device : std::as_const(devices))
        if (gone.contains(device.ip))
            forget(device);
    devices.removeIf([&](const Device& device) { return gone.contains(device.ip); });
    publish(std::move(devices));
}

void NearbyDevicesNotifier::clearNearbyDevices() {
    presence_.clear();
    heartbeat_.clearSuspects();
    publish({});
}

void NearbyDevicesNotifier::markPassivePresence(const QString& fingerprint, PresenceSource source) {
    if (!fingerprint.isEmpty())
        presence_.noteSighting(fingerprint, source, state().devices, now());
}

// The withdrawn record may name a fingerprint that is not listed, so address and port together
// serve as a second way to find the device. The device is not removed here; it loses its mDNS
// sighting and is checked by the heartbeat instead.
void NearbyDevicesNotifier::forgetMdnsPresence(const QString& fingerprint, const QString& ip, int port) {
    std::optional<Device> device = findDeviceByFingerprint(fingerprint);
    if (!device)
        for (const Device& listed : state().devices)
            if (listed.ip == ip && listed.port == port) {
                device = listed;
                break;
            }
    const QString recordKey = device ? device->fingerprint : fingerprint;
    if (recordKey.isEmpty())
        return;
    presence_.clearMdnsSighting(recordKey);
    if (device) {
        // It has to be a suspect before the run starts, because the pass picks its batch from the
        // suspects known at that moment.
        heartbeat_.addSuspect(device->fingerprint);
        heartbeat_.runHeartbeats();
    }
}

std::optional<Device> NearbyDevicesNotifier::findDeviceByFingerprint(const QString& fingerprint) const {
    for (const Device& device : state().devices)
        if (sameFingerprint(fingerprint, device.fingerprint))
            return device;
    return std::nullopt;
}

// Besides informing observers, this flag holds back heartbeat passes while it is set.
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
