#pragma once

#include "net/discovery/Device.h"

#include <QSet>
#include <QString>

// What the nearby list reads and tells of the rest of this installation: its server, its webcam
// sessions and its paired devices.
class NearbyContext {
public:
    virtual ~NearbyContext() = default;

    virtual bool serverRunning() const = 0;
    // Devices in a webcam session: never checked, refreshed or expired.
    virtual QSet<QString> busyFingerprints() const = 0;
    // Whether a device of this fingerprint is paired with this one.
    virtual bool isPaired(const QString& fingerprint) const = 0;
    // Keeps a paired device's stored address current (does nothing for unknown devices).
    virtual void updateFavoriteAddress(const Device& device) = 0;
};
