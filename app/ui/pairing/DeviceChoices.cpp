/*
 * Turns a paired device into the plain values a page shows, and lays the page's edits back over a
 * device. The two functions share their key strings, and withChoices reads a flag it doesn't find
 * as "unchanged", so a key renamed on one side only would drop the user's edit silently.
 */
#include "ui/pairing/DeviceChoices.h"

#include "core/wire/EnumNames.h"

QVariantMap deviceMap(const FavoriteDevice& device) {
    return QVariantMap{
        {QStringLiteral("id"), device.id},
        {QStringLiteral("fingerprint"), device.fingerprint},
        {QStringLiteral("alias"), device.alias},
        {QStringLiteral("editedAlias"), device.editedAlias ? QVariant(*device.editedAlias) : QVariant()},
        {QStringLiteral("name"), device.displayName()},
        {QStringLiteral("ip"), device.ip},
        {QStringLiteral("port"), device.port},
        {QStringLiteral("deviceType"), enumName(device.deviceType)},
        {QStringLiteral("allowViewWebcam"), device.allowViewWebcam},
        {QStringLiteral("allowTakePhotos"), device.allowTakePhotos},
        {QStringLiteral("allowRecordVideo"), device.allowRecordVideo},
        {QStringLiteral("allowSelectWebcam"), device.allowSelectWebcam},
        {QStringLiteral("hideDevice"), device.hideDevice},
    };
}

// The user's choices from the page onto the device the request brought; who the device is and
// where it is stay as the request gave them.
FavoriteDevice withChoices(FavoriteDevice device, const QVariantMap& edited) {
    // A missing key yields an invalid QVariant, which keeps the current flag. With edited =
    // {hideDevice: true}, hiding turns on and the four permissions stay as they were.
    const auto flag = [&](const char* key, bool current) {
        const QVariant value = edited.value(QLatin1StringView(key));
        return value.isValid() ? value.toBool() : current;
    };
    device.allowViewWebcam = flag("allowViewWebcam", device.allowViewWebcam);
    device.allowTakePhotos = flag("allowTakePhotos", device.allowTakePhotos);
    device.allowRecordVideo = flag("allowRecordVideo", device.allowRecordVideo);
    device.allowSelectWebcam = flag("allowSelectWebcam", device.allowSelectWebcam);
    device.hideDevice = flag("hideDevice", device.hideDevice);
    // Presence is tested here rather than validity, because a null name means something of its
    // own: it clears the edited alias, while a missing key keeps it.
    if (edited.contains(QStringLiteral("editedAlias"))) {
        const QVariant name = edited.value(QStringLiteral("editedAlias"));
        device.editedAlias = name.isNull() || !name.isValid() ? std::nullopt : std::optional(name.toString());
    }
    return device;
}
