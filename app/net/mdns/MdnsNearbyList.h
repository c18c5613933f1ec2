#pragma once

#include "net/discovery/Device.h"
#include "net/discovery/PresenceSource.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What mDNS needs of the nearby list: its verifications look devices up and send hellos, and what
// they verify or lose feeds the list.
class MdnsNearbyList {
public:
    virtual ~MdnsNearbyList() = default;

    virtual std::optional<Device> findDeviceByFingerprint(const QString& fingerprint) const = 0;
    // Nothing for every failure.
    virtual QCoro::Task<std::optional<Device>> helloOnce(QString ip, int port,
                                                         std::optional<QString> fingerprint) = 0;
    virtual void markPassivePresence(const QString& fingerprint, PresenceSource source) = 0;
    virtual void forgetMdnsPresence(const QString& fingerprint, const QString& ip, int port) = 0;
};
