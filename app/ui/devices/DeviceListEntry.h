#pragma once

#include "net/discovery/Device.h"
#include "net/pairing/FavoriteDevice.h"

// One card of the Webcam tab: a nearby computer and its paired entry (or a stand-in never stored).
struct DeviceListEntry {
    FavoriteDevice favorite;
    Device device;
    bool paired = false;

    bool operator==(const DeviceListEntry&) const = default;
};
