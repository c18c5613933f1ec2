/*
 * Checks how nearby devices, the paired store and the filter settings combine into the visible and
 * hidden rows of the device list. Paired rows come first in store order, and unpaired computers
 * follow with a made-up favorite entry. Hidden types arrive as a bit mask, one bit per device
 * type, which also decides whether this computer's card is shown. The inputs are plain values, so
 * no services or event loop are involved.
 */
#include "ui/devices/DeviceRows.h"

#include "ui/devices/FakeDeviceServices.h"

#include <gtest/gtest.h>

namespace {

// Turns rows into short texts that can be compared in order; a star marks an unpaired row, so
// "WinC*" is an unpaired WinC and "MacA" a paired one.
QStringList aliasesOf(const QList<DeviceListEntry>& entries) {
    QStringList aliases;
    for (const DeviceListEntry& entry : entries)
        aliases << entry.favorite.displayName() + (entry.paired ? QString() : QStringLiteral("*"));
    return aliases;
}

// Each device has its own letter and so its own fingerprint, which keeps the rows distinct.
const Device macA = nearbyDevice(QStringLiteral("MacA"), DeviceType::mac, u'a');
const Device winB = nearbyDevice(QStringLiteral("WinB"), DeviceType::windows, u'b');
const Device winC = nearbyDevice(QStringLiteral("WinC"), DeviceType::windows, u'c');
const Device phone = nearbyDevice(QStringLiteral("Phone"), DeviceType::android, u'd');
const Device tablet = nearbyDevice(QStringLiteral("Tablet"), DeviceType::ios, u'e');
const Device other = nearbyDevice(QStringLiteral("Other"), DeviceType::unknown, u'f');

TEST(DeviceRowsTest, RowsFollowTheStoreOrderAndTheFilters) {
    FavoriteDevice hiddenB = pairedDevice(winB);
    hiddenB.hideDevice = true;
    FavoriteDevice renamedA = pairedDevice(macA);
    renamedA.editedAlias = QStringLiteral("Studio");
    // A type's enum value is its bit position: mac gives 4, the same value that the last test
    // decodes back to mac.
    const int mac = 1 << int(DeviceType::mac);
    const int thisDevice = 1 << int(DeviceType::thisDevice);
    const struct {
        const char* what;
        QList<Device> nearby;
        QList<FavoriteDevice> favorites;
        int hiddenBits;
        bool hideUnpaired;
        // Expected texts in row order, with the star of aliasesOf() on unpaired rows.
        QStringList visible;
        QStringList hidden;
        bool thisDeviceVisible;
    } cases[] = {
        {"phones, tablets and unknown devices are never listed",
         {phone, tablet, other, winC},
         {},
         0,
         false,
         {"WinC*"},
         {},
         true},
        {"paired rows keep the store's order, whatever the nearby order",
         {winC, winB, macA},
         {pairedDevice(winB), pairedDevice(macA)},
         0,
         false,
         {"WinB", "MacA", "WinC*"},
         {},
         true},
        {"the edited name is shown", {macA}, {renamedA}, 0, false, {"Studio"}, {}, true},
        {"a hidden paired device goes to the hidden section",
         {winB, macA},
         {hiddenB, pairedDevice(macA)},
         0,
         false,
         {"MacA"},
         {"WinB"},
         true},
        {"hiding unpaired devices moves only them",
         {winC, macA},
         {pairedDevice(macA)},
         0,
         true,
         {"MacA"},
         {"WinC*"},
         true},
        {"a hidden type hides paired and unpaired rows alike",
         {winC, macA, winB},
         {pairedDevice(macA)},
         mac,
         false,
         {"WinC*", "WinB*"},
         {"MacA"},
         true},
        {"bits above this device are ignored", {macA}, {}, 0x40 | 0x80, false, {"MacA*"}, {}, true},
        {"this device may be hidden", {}, {}, thisDevice, false, {}, {}, false},
    };
    for (const auto& item : cases) {
        const WebcamRows rows =
            buildWebcamRows(item.nearby, item.favorites, item.hiddenBits, item.hideUnpaired);
        EXPECT_EQ(aliasesOf(rows.visible), item.visible) << item.what;
        EXPECT_EQ(aliasesOf(rows.hidden), item.hidden) << item.what;
        EXPECT_EQ(rows.thisDeviceVisible, item.thisDeviceVisible) << item.what;
    }
}

// Code that expects a favorite can use an unpaired row too: its id is "unpaired_" plus the
// fingerprint, the four permissions are on, and the missing pair id tells it from a real pairing.
TEST(DeviceRowsTest, AnUnpairedRowGetsAStandInThatMayDoEverything) {
    const WebcamRows rows = buildWebcamRows({winC}, {}, 0, false);
    ASSERT_EQ(rows.visible.size(), 1);
    const FavoriteDevice& standIn = rows.visible.front().favorite;
    EXPECT_EQ(standIn.id, QStringLiteral("unpaired_") + winC.fingerprint);
    EXPECT_FALSE(standIn.pairId.has_value());
    EXPECT_TRUE(standIn.allowViewWebcam && standIn.allowTakePhotos && standIn.allowRecordVideo &&
                standIn.allowSelectWebcam);
    EXPECT_FALSE(standIn.hideDevice);
    // One listed row plus this computer's card makes 2.
    EXPECT_EQ(rows.visibleCount(), 2); // this computer's card too
}

TEST(DeviceRowsTest, HiddenTypesDecodeOnlyTheSixKnownBits) {
    EXPECT_EQ(hiddenDeviceTypesFromBits(4), std::vector<DeviceType>{DeviceType::mac});
    // 12 is 4 + 8, so mac and windows come out in bit order, and the extra 0x100 is dropped.
    EXPECT_EQ(hiddenDeviceTypesFromBits(12 | 0x100),
              (std::vector<DeviceType>{DeviceType::mac, DeviceType::windows}));
    // 63 has the lowest six bits set, one for each known type.
    EXPECT_EQ(hiddenDeviceTypesFromBits(63).size(), 6u);
}

} // namespace
