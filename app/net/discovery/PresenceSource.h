#pragma once

#include "core/wire/EnumNames.h"

// Which passive signal told the nearby-device list about a device.
enum class PresenceSource { udp, mdns };

template <> struct EnumNames<PresenceSource> {
    static constexpr std::array<const char*, 2> names{"udp", "mdns"};
};
