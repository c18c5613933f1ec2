/*
 * Writes a host's preflight answer and reads it back strictly. The supports, maxPreview and limits
 * objects are constants in toJson, so the reader only checks them and PreflightReply has no fields
 * for them. The constants of the writer and the bounds of the reader must change together, or a
 * reply from one side is refused by the other.
 */
#include "session/model/PreflightReply.h"

#include "core/wire/FormatError.h"
#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

QByteArray PreflightReply::toJson() const {
    JsonWriter out;
    out.beginObject();
    out.field(u"protocolVersion", protocolVersion);
    out.field(u"captureAvailable", captureAvailable);
    out.field(u"busy", busy);
    // This tests whether the optional is set, so a known false is written as false and only an
    // unset value drops the key.
    if (hasCamera)
        out.field(u"hasCamera", *hasCamera);
    out.key(u"permissions").beginObject();
    // This adds its fields to the object already open, so the surrounding beginObject and
    // endObject are needed.
    writeSessionPermissionFields(out, permissions);
    out.endObject();
    out.key(u"supports").beginObject();
    out.field(u"photo", true);
    out.field(u"video", true);
    out.endObject();
    out.key(u"maxPreview").beginObject();
    out.field(u"width", 1920);
    out.field(u"height", 1080);
    out.field(u"fps", 30);
    out.endObject();
    out.key(u"limits").beginObject();
    out.field(u"maxRecordingDurationMs", 1800000);
    out.field(u"maxPhotoBytes", 33554432);
    // The value is 2^32, too large for a 32-bit int, so it is written as a 64-bit integer.
    out.field(u"maxVideoBytes", std::int64_t(4294967296));
    out.endObject();
    out.endObject();
    return out.bytes();
}

PreflightReply parsePreflightReply(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object,
                     {u"protocolVersion", u"captureAvailable", u"busy", u"permissions", u"supports",
                      u"maxPreview", u"limits"},
                     {u"hasCamera"});
    // The comparison is between JSON values, so a version of another type, such as a number, is
    // unequal and refused too.
    if (object.value(u"protocolVersion") != ::protocolVersion)
        throw FormatError("Invalid protocol version");

    const QJsonObject supports = parseJsonObject(object.value(u"supports"));
    checkObjectShape(supports, {u"photo", u"video"});
    for (const QStringView key : {u"photo", u"video"}) {
        if (!parseBoolean(supports.value(key)))
            throw FormatError("Unsupported capture capabilities");
    }

    const QJsonObject maxPreview = parseJsonObject(object.value(u"maxPreview"));
    checkObjectShape(maxPreview, {u"width", u"height", u"fps"});
    // Two failures are possible: a width of 2000 already fails the bound, while 1280 lies within
    // it and then fails the comparison with 1920.
    if (parseBoundedInt(maxPreview.value(u"width"), 1, 1920) != 1920 ||
        parseBoundedInt(maxPreview.value(u"height"), 1, 1080) != 1080)
        throw FormatError("Invalid preview limit");
    // The result is dropped; the call is made for its range check. A rate of 24 passes and 31 does
    // not, and the limits below are checked the same way.
    parseBoundedInt(maxPreview.value(u"fps"), 1, 30);

    const QJsonObject limits = parseJsonObject(object.value(u"limits"));
    checkObjectShape(limits, {u"maxRecordingDurationMs", u"maxPhotoBytes", u"maxVideoBytes"});
    parseBoundedInt(limits.value(u"maxRecordingDurationMs"), 1, 1'800'000);
    parseBoundedInt(limits.value(u"maxPhotoBytes"), 1, 33'554'432);
    parseBoundedInt(limits.value(u"maxVideoBytes"), 1, 4'294'967'296);

    // protocolVersion is not assigned because its default is the very value the check above
    // demanded.
    PreflightReply reply;
    reply.captureAvailable = parseBoolean(object.value(u"captureAvailable"));
    reply.busy = parseBoolean(object.value(u"busy"));
    if (object.contains(u"hasCamera"))
        reply.hasCamera = parseBoolean(object.value(u"hasCamera"));
    const QJsonObject permissions = parseJsonObject(object.value(u"permissions"));
    checkObjectShape(permissions, {u"canView", u"canTakePhotos", u"canRecordVideo", u"canSelectWebcam"});
    reply.permissions = parseSessionPermissionFields(permissions);
    return reply;
}
