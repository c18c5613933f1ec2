#pragma once

#include "core/DeviceType.h"
#include "net/discovery/Device.h"
#include "net/pairing/FavoriteDevice.h"
#include "ui/devices/DeviceListEntry.h"

#include <QList>
#include <vector>

// The cards of the Webcam tab: those listed, those in the hidden section, and where this computer's
// own card goes.
struct WebcamRows {
    QList<DeviceListEntry> visible;
    QList<DeviceListEntry> hidden;
    bool thisDeviceVisible = true;

    // Cards listed, this computer's included.
    int visibleCount() const { return int(visible.size()) + (thisDeviceVisible ? 1 : 0); }
};

// The hidden device types of a stored bit set, in enumeration order; bits above thisDevice are ignored.
std::vector<DeviceType> hiddenDeviceTypesFromBits(int bits);

// The entry a nearby device gets when it is not paired: full permissions, not hidden, never stored.
FavoriteDevice unpairedFavoriteOf(const Device& device);

// Only Mac and Windows computers are listed. A row is hidden when its type is hidden, a paired row
// when its entry is hidden, an unpaired one when unpaired devices are hidden. Both lists follow the
// paired-device store's order, unpaired rows last in nearby order.
WebcamRows buildWebcamRows(const QList<Device>& nearby, const QList<FavoriteDevice>& favorites,
                           int hiddenTypeBits, bool hideUnpaired);
