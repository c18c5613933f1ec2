#pragma once

#include "core/wire/EnumNames.h"

// The kinds of installation. The index of a value is also its bit in the "hide_device_types"
// setting; thisDevice marks this computer's own entry in the screens and never travels on the wire.
enum class DeviceType { android, ios, mac, windows, unknown, thisDevice };

template <> struct EnumNames<DeviceType> {
    static constexpr std::array<const char*, 6> names{"android", "ios",     "mac",
                                                      "windows", "unknown", "thisDevice"};
};

// Whether the installation is a desktop, the only kind that offers its webcam to other devices.
inline bool isDesktopDevice(DeviceType type) {
    return type == DeviceType::windows || type == DeviceType::mac;
}
