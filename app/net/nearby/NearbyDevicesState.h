#pragma once

#include "net/discovery/Device.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The devices this computer can reach now, one per IPv4 address, in the order they were first listed.
struct NearbyDevicesState {
    QSet<QString> runningIps; // local addresses whose subnet scan runs
    QList<Device> devices;    // unique by ip; a replaced entry keeps its place, a new one goes last
    bool scanningNow = false;
    bool discoverable = true;

    friend bool operator==(const NearbyDevicesState&, const NearbyDevicesState&) = default;

    std::optional<Device> deviceAt(const QString& ip) const {
        for (const Device& device : devices)
            if (device.ip == ip)
                return device;
        return std::nullopt;
    }
};
