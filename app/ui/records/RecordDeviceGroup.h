#pragma once

#include "core/DeviceType.h"

#include <QString>
#include <optional>

// The records of one capturing device: a paired or once-seen host (by its fingerprint), or this
// computer (no fingerprint).
struct RecordDeviceGroup {
    std::optional<QString> deviceId;
    QString name;
    std::optional<DeviceType> deviceType;

    friend bool operator==(const RecordDeviceGroup&, const RecordDeviceGroup&) = default;
};
