/*
 * Writes a paired device as a JSON object and reads it back. Encoding emits each key in a fixed
 * order. Decoding is strict about identity, address and type, where a bad value throws
 * FormatError, and lenient about the rest, where a bad value becomes the default. A separate
 * method carries the user's settings from an older record to a newer one.
 */
#include "net/pairing/FavoriteDevice.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

namespace {

// The key is written even without a value, so the set of keys stays the same for every device.
void optionalText(JsonWriter& out, QStringView key, const std::optional<QString>& value) {
    out.key(key);
    value ? out.value(*value) : out.null();
}

} // namespace

QByteArray encodeFavoriteDevice(const FavoriteDevice& device) {
    JsonWriter out;
    out.beginObject()
        .field(u"id", device.id)
        .field(u"fingerprint", device.fingerprint)
        .field(u"ip", device.ip)
        .field(u"port", device.port)
        .field(u"alias", device.alias)
        .field(u"deviceType", enumName(device.deviceType));
    optionalText(out, u"deviceModel", device.deviceModel);
    optionalText(out, u"pairId", device.pairId);
    out.field(u"allowViewWebcam", device.allowViewWebcam)
        .field(u"allowTakePhotos", device.allowTakePhotos)
        .field(u"allowRecordVideo", device.allowRecordVideo)
        .field(u"allowSelectWebcam", device.allowSelectWebcam)
        .field(u"hideDevice", device.hideDevice);
    optionalText(out, u"editedAlias", device.editedAlias);
    out.endObject();
    return out.bytes();
}

// Small lambdas over the parsed object each handle one kind of key. Fields are filled one by one,
// and the first bad required key throws, so a half-read device is not returned.
FavoriteDevice decodeFavoriteDevice(const QString& text) {
    const QJsonObject object = readJsonObject(text.toUtf8(), "paired device is not a JSON object");
    const auto required = [&](const char* key) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        // A missing key reads as undefined and an explicit null as null; both count as absent.
        if (value.isUndefined() || value.isNull())
            throw FormatError(std::string("paired device without ") + key);
        return value;
    };
    const auto requiredText = [&](const char* key) {
        const QJsonValue value = required(key);
        // Only the type is checked, so an empty string passes.
        if (!value.isString())
            throw FormatError(std::string("paired device with a malformed ") + key);
        return value.toString();
    };
    // A value of another type is treated like a missing one: a numeric deviceModel gives nullopt
    // rather than an error.
    const auto optionalText = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1StringView(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const auto flag = [&](const char* key, bool fallback) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        return value.isBool() ? value.toBool() : fallback;
    };

    FavoriteDevice device;
    device.id = requiredText("id");
    device.fingerprint = requiredText("fingerprint");
    device.ip = requiredText("ip");
    const QJsonValue port = required("port");
    // JSON numbers are all doubles to Qt. Any number passes, including noServerPort (-1), so a
    // peer without a known server can be stored and read back.
    if (!port.isDouble())
        throw FormatError("paired device with a malformed port");
    device.port = port.toInt();
    device.alias = requiredText("alias");
    // An unrecognised name rejects the whole entry instead of falling back to DeviceType::unknown.
    const auto type = enumFromName<DeviceType>(requiredText("deviceType"));
    if (!type)
        throw FormatError("paired device with an unknown deviceType");
    device.deviceType = *type;
    device.deviceModel = optionalText("deviceModel");
    device.pairId = optionalText("pairId");
    // These fallbacks match the member defaults of FavoriteDevice; change both together, or a
    // record lacking a key will differ from a newly made device.
    device.allowViewWebcam = flag("allowViewWebcam", true);
    device.allowTakePhotos = flag("allowTakePhotos", true);
    device.allowRecordVideo = flag("allowRecordVideo", true);
    device.allowSelectWebcam = flag("allowSelectWebcam", true);
    device.hideDevice = flag("hideDevice", false);
    device.editedAlias = optionalText("editedAlias");
    return device;
}

// Call it on the new record with the old one as argument. Ids, fingerprint, address, alias and
// model stay those of the new record. An earlier record without an editedAlias clears the one set
// here.
void FavoriteDevice::keepUserChoicesOf(const FavoriteDevice& earlier) {
    allowViewWebcam = earlier.allowViewWebcam;
    allowTakePhotos = earlier.allowTakePhotos;
    allowRecordVideo = earlier.allowRecordVideo;
    allowSelectWebcam = earlier.allowSelectWebcam;
    hideDevice = earlier.hideDevice;
    editedAlias = earlier.editedAlias;
}
