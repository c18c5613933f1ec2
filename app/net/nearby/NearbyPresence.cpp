/*
 * Tracks signs of life in two maps, TCP contacts by address and presence records by lower-cased
 * fingerprint. A contact writes both, a passive sighting only the record, and the queries combine
 * them, so a device heard only passively still counts as alive. Nothing expires by timer: ages are
 * worked out from the caller's `now`, which must come from the same clock for writes and queries,
 * and old records go when a sweep runs.
 */
#include "net/nearby/NearbyPresence.h"

#include "net/Loggers.h"

#include <QSet>

namespace {

QString key(const QString& fingerprint) {
    return fingerprint.toLower();
}

} // namespace

NearbyPresence::NearbyPresence(int maxRecords)
    : maxRecords_(maxRecords) {}

std::optional<DevicePresence> NearbyPresence::find(const QString& fingerprint) const {
    const auto found = records_.constFind(key(fingerprint));
    if (found == records_.constEnd())
        return std::nullopt;
    return *found;
}

// The reference points into the hash, so use it before another record is inserted, which may move
// the entries. maxRecords_ is not applied here: contacts can take the table past the limit that
// noteSighting checks.
DevicePresence& NearbyPresence::record(const QString& fingerprint) {
    return records_[key(fingerprint)];
}

void NearbyPresence::noteContact(const Device& device, qint64 now) {
    lastSeenByIp_[device.ip] = now;
    DevicePresence& contacted = record(device.fingerprint);
    contacted.lastSeen = now;
    contacted.lastCheckAt = now;
    contacted.failedChecks = 0;
}

void NearbyPresence::noteSighting(const QString& fingerprint, PresenceSource source,
                                  const QList<Device>& listed, qint64 now) {
    if (!lastSweepAt_ || now - *lastSweepAt_ >= sweepIntervalMs) {
        lastSweepAt_ = now;
        sweep(listed, now);
    }
    // A fingerprint that already has a record passes even when the table is full, since updating
    // it adds nothing.
    if (!records_.contains(key(fingerprint)) && records_.size() >= maxRecords_) {
        sweep(listed, now);
        if (records_.size() >= maxRecords_) {
            qCDebug(logNearbyDevices).noquote()
                << "Too many devices sighted, not keeping a sighting from" << enumName(source);
            return;
        }
    }
    DevicePresence& sighted = record(fingerprint);
    (source == PresenceSource::mdns ? sighted.mdnsSeenAt : sighted.udpSeenAt) = now;
}

void NearbyPresence::clearMdnsSighting(const QString& fingerprint) {
    // Looked up without record(), so an unknown fingerprint does not gain an empty record.
    if (const auto found = records_.find(key(fingerprint)); found != records_.end())
        found->mdnsSeenAt.reset();
}

void NearbyPresence::forgetAddress(const QString& ip) {
    lastSeenByIp_.remove(ip);
}

void NearbyPresence::forget(const Device& device) {
    lastSeenByIp_.remove(device.ip);
    records_.remove(key(device.fingerprint));
}

void NearbyPresence::clear() {
    lastSeenByIp_.clear();
    records_.clear();
}

void NearbyPresence::sweep(const QList<Device>& listed, qint64 now) {
    QSet<QString> listedKeys;
    for (const Device& device : listed)
        listedKeys.insert(key(device.fingerprint));
    records_.removeIf([&](const QHash<QString, DevicePresence>::iterator& entry) {
        return !listedKeys.contains(entry.key()) && !recentSighting(entry.value(), now);
    });
}

bool NearbyPresence::recentSighting(const DevicePresence& presence, qint64 now) const {
    const std::optional<qint64> latest = presence.latestPassiveSighting();
    return latest && now - *latest <= recentSightingMs;
}

std::optional<qint64> NearbyPresence::lastAlive(const Device& device, qint64 now) const {
    const std::optional<DevicePresence> presence = find(device.fingerprint);
    std::optional<qint64> active;
    // A contact at the device's address takes precedence over its record's lastSeen, even when the
    // record's time is later.
    if (const auto seen = lastSeenByIp_.constFind(device.ip); seen != lastSeenByIp_.constEnd())
        active = *seen;
    else if (presence)
        active = presence->lastSeen;
    std::optional<qint64> passive;
    if (presence && recentSighting(*presence, now))
        passive = presence->latestPassiveSighting();
    if (!active)
        return passive;
    if (!passive)
        return active;
    return std::max(*active, *passive);
}

bool NearbyPresence::stale(const Device& device, qint64 now) const {
    const std::optional<qint64> alive = lastAlive(device, now);
    return !alive || now - *alive > staleAfterMs;
}

bool NearbyPresence::due(const Device& device, qint64 now) const {
    const std::optional<DevicePresence> presence = find(device.fingerprint);
    // A stale device is due however recently it was checked.
    if (!presence || stale(device, now) || !presence->lastCheckAt)
        return true;
    // With the last check 60 s ago, a recently sighted device waits (60 000 < 180 000), while an
    // unsighted one is due (60 000 >= 30 000).
    const qint64 interval = recentSighting(*presence, now) ? recheckWithSightingMs : recheckMs;
    return now - *presence->lastCheckAt >= interval;
}
