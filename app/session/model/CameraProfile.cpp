/*
 * Writes a camera profile as a JSON object and reads it back with range checks. The writer checks
 * no ranges itself.
 */
#include "session/model/CameraProfile.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

void writeCameraProfile(JsonWriter& out, const CameraProfile& profile) {
    out.beginObject();
    out.field(u"width", profile.width);
    out.field(u"height", profile.height);
    out.field(u"fps", profile.fps);
    out.endObject();
}

CameraProfile parseCameraProfile(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"width", u"height", u"fps"});
    CameraProfile profile;
    // The narrowing to int relies on the bounds passed here, which lie far inside its range.
    profile.width = int(parseBoundedInt(object.value(u"width"), 1, 4096));
    profile.height = int(parseBoundedInt(object.value(u"height"), 1, 4096));
    profile.fps = int(parseBoundedInt(object.value(u"fps"), 1, 30));
    return profile;
}
