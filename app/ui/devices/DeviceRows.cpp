/*
 * Sorts the nearby computers into shown and hidden cards. Each device is joined with its paired
 * entry by fingerprint, or with a made-up one, then placed by the hiding rules, and both lists are
 * finally put in the paired devices' order. It works on its arguments alone and stores nothing.
 */
#include "ui/devices/DeviceRows.h"

#include <QHash>
#include <algorithm>

namespace {

// Where unpaired rows sort: after every stored position.
constexpr qsizetype unpairedPosition = 1'048'576;

} // namespace

// Bit n stands for the type with value n, so 3 gives the types 0 and 1.
std::vector<DeviceType> hiddenDeviceTypesFromBits(int bits) {
    std::vector<DeviceType> types;
    for (int index = 0; index <= int(DeviceType::thisDevice); ++index)
        if (bits & (1 << index))
            types.push_back(DeviceType(index));
    return types;
}

// Permissions and hiding are not set here: they are FavoriteDevice's own defaults, so a change of
// those changes every unpaired card.
FavoriteDevice unpairedFavoriteOf(const Device& device) {
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("unpaired_") + device.fingerprint;
    favorite.fingerprint = device.fingerprint;
    favorite.ip = device.ip;
    favorite.port = device.port;
    favorite.alias = device.alias;
    favorite.deviceType = device.deviceType;
    favorite.deviceModel = device.deviceModel;
    return favorite;
}

WebcamRows buildWebcamRows(const QList<Device>& nearby, const QList<FavoriteDevice>& favorites,
                           int hiddenTypeBits, bool hideUnpaired) {
    // The bound keeps types above thisDevice from being hidden and limits the shift.
    const auto typeHidden = [hiddenTypeBits](DeviceType type) {
        return type <= DeviceType::thisDevice && (hiddenTypeBits & (1 << int(type)));
    };
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < favorites.size(); ++i)
        positions.insert(favorites[i].fingerprint, i);

    WebcamRows rows;
    for (const Device& device : nearby) {
        if (!isDesktopDevice(device.deviceType))
            continue;
        const auto position = positions.constFind(device.fingerprint);
        const bool paired = position != positions.cend();
        DeviceListEntry entry{paired ? favorites[*position] : unpairedFavoriteOf(device), device, paired};
        // A hidden type wins over the entry: a paired device that is not hidden itself still goes
        // to the hidden section.
        const bool visible =
            !typeHidden(device.deviceType) && (paired ? !entry.favorite.hideDevice : !hideUnpaired);
        (visible ? rows.visible : rows.hidden).append(std::move(entry));
    }
    const auto positionOf = [&positions](const DeviceListEntry& entry) {
        return positions.value(entry.favorite.fingerprint, unpairedPosition);
    };
    const auto byStoreOrder = [&](const DeviceListEntry& a, const DeviceListEntry& b) {
        return positionOf(a) < positionOf(b);
    };
    // Unpaired rows all compare equal, so only a stable sort keeps them in nearby order. With X
    // and Y paired, nearby Z, Y, X becomes X, Y, Z.
    std::ranges::stable_sort(rows.visible, byStoreOrder);
    std::ranges::stable_sort(rows.hidden, byStoreOrder);
    rows.thisDeviceVisible = !typeHidden(DeviceType::thisDevice);
    return rows;
}
