#pragma once

#include <QtGlobal>
#include <optional>

// What the nearby-device list knows about one fingerprint's signs of life. Times are milliseconds on
// the list's monotonic clock.
struct DevicePresence {
    std::optional<qint64> lastSeen;    // last successful contact over TCP
    std::optional<qint64> udpSeenAt;   // last UDP announcement
    std::optional<qint64> mdnsSeenAt;  // last mDNS sighting
    std::optional<qint64> lastCheckAt; // last check (or contact) over TCP
    int failedChecks = 0;              // heartbeat checks failed in a row

    // The later of the UDP and mDNS sightings.
    std::optional<qint64> latestPassiveSighting() const {
        if (!udpSeenAt)
            return mdnsSeenAt;
        if (!mdnsSeenAt)
            return udpSeenAt;
        return std::max(*udpSeenAt, *mdnsSeenAt);
    }
};
