#pragma once

#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What multicast needs of the nearby list: whether discovery is allowed, and the operations that
// received announcements feed.
class MulticastNearbyList {
public:
    virtual ~MulticastNearbyList() = default;

    virtual bool discoverable() const = 0;
    // True when a listed device was removed.
    virtual bool removeNearbyDevice(const QString& ip, const std::optional<QString>& fingerprint) = 0;
    virtual void markPassivePresence(const QString& fingerprint, PresenceSource source) = 0;
    // Nothing for every failure.
    virtual QCoro::Task<std::optional<Device>> helloOnce(QString ip, int port,
                                                         std::optional<QString> fingerprint) = 0;
};
