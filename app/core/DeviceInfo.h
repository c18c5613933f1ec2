#pragma once

#include "core/Container.h"
#include "core/DeviceType.h"

#include <QString>

// This device as peers see it. On the wire this edition is a desktop host: its type is windows
// (the enumeration has no Linux value, and peers offer webcams only of mac and windows hosts),
// its model "Linux".
struct DeviceInfo {
    DeviceType deviceType = DeviceType::windows;
    QString deviceModel;

    bool operator==(const DeviceInfo&) const = default;
};

// The description of this platform, made directly without asking the system.
inline DeviceInfo thisPlatformDeviceInfo() {
    return DeviceInfo{DeviceType::windows, QStringLiteral("Linux")};
}

// Set at start-up with thisPlatformDeviceInfo(); reading it otherwise fails.
inline const Provider<DeviceInfo> deviceRawInfoProvider =
    requiredProvider<DeviceInfo>("deviceRawInfoProvider");

// What this device says of itself: always a windows host, with the raw information's model.
inline const Provider<DeviceInfo> deviceInfoProvider{
    "deviceInfoProvider", [](Container& container) {
        return std::make_shared<DeviceInfo>(
            DeviceInfo{DeviceType::windows, container.read(deviceRawInfoProvider).deviceModel});
    }};
