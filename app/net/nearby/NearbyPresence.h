#pragma once

#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"
#include "net/nearby/DevicePresence.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The signs of life the nearby list keeps: when each address last answered over TCP, and for each
// fingerprint its last contact, its UDP and mDNS sightings and its checks. What follows from them (when a
// device was last alive, whether it is stale, whether a check of it is due) is read here. Times are
// milliseconds on the list's monotonic clock, given by the caller.
class NearbyPresence {
public:
    static constexpr qint64 recheckMs = 30'000;
    static constexpr qint64 recheckWithSightingMs = 180'000;
    static constexpr qint64 recentSightingMs = 300'000;
    static constexpr qint64 staleAfterMs = 600'000;
    static constexpr qint64 sweepIntervalMs = 30'000;

    // Keeps at most `maxRecords` fingerprints' records.
    explicit NearbyPresence(int maxRecords);

    std::optional<DevicePresence> find(const QString& fingerprint) const;
    // The fingerprint's record, made empty when it has none.
    DevicePresence& record(const QString& fingerprint);

    // The device answered over TCP: alive now, checked now, no failed check.
    void noteContact(const Device& device, qint64 now);
    // Keeps a passive sighting unless the records are full of fingerprints that are neither listed nor
    // recently sighted; sweeps those at most every 30 s.
    void noteSighting(const QString& fingerprint, PresenceSource source, const QList<Device>& listed,
                      qint64 now);
    void clearMdnsSighting(const QString& fingerprint);
    // The address's last contact goes (the device moved away from it).
    void forgetAddress(const QString& ip);
    // The device's address and its fingerprint's record go.
    void forget(const Device& device);
    void clear();
    // Drops the records of fingerprints that are not listed and have no recent sighting.
    void sweep(const QList<Device>& listed, qint64 now);

    // The latest passive sighting is at most 300 s old.
    bool recentSighting(const DevicePresence& record, qint64 now) const;
    // The later of the last contact at the device's address (else of its fingerprint) and a recent
    // passive sighting.
    std::optional<qint64> lastAlive(const Device& device, qint64 now) const;
    // No sign of life for more than 600 s.
    bool stale(const Device& device, qint64 now) const;
    // Unchecked, stale, or not checked for 30 s (180 s while recently sighted).
    bool due(const Device& device, qint64 now) const;

private:
    int maxRecords_;
    QHash<QString, qint64> lastSeenByIp_;
    QHash<QString, DevicePresence> records_; // by fingerprint in lower case
    std::optional<qint64> lastSweepAt_;
};
