/*
 * Reads and writes the capture size of one quality. Photo and video share the struct and the
 * writer but have separate readers, and the presence of fps tells the two kinds apart.
 */
#include "session/model/QualityProfile.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

void writeQualityProfile(JsonWriter& out, const QualityProfile& profile) {
    out.beginObject();
    out.field(u"quality", QString(nameOf(profile.quality)));
    out.field(u"width", profile.width);
    out.field(u"height", profile.height);
    if (profile.fps)
        out.field(u"fps", *profile.fps);
    out.endObject();
}

// An fps key fails the shape check, so fps stays unset here and writeQualityProfile leaves it out
// again.
QualityProfile parsePhotoQuality(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"quality", u"width", u"height"});
    QualityProfile profile;
    profile.quality = parseEnumByName<CaptureQuality>(object.value(u"quality"));
    profile.width = int(parseBoundedInt(object.value(u"width"), 1, 4096));
    profile.height = int(parseBoundedInt(object.value(u"height"), 1, 4096));
    return profile;
}

// The bounds are tighter than for photos: a width of 4096 is fine there but refused here, where
// 1920 is the most.
QualityProfile parseVideoQuality(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"quality", u"width", u"height", u"fps"});
    QualityProfile profile;
    profile.quality = parseEnumByName<CaptureQuality>(object.value(u"quality"));
    profile.width = int(parseBoundedInt(object.value(u"width"), 1, 1920));
    profile.height = int(parseBoundedInt(object.value(u"height"), 1, 1080));
    profile.fps = int(parseBoundedInt(object.value(u"fps"), 1, 30));
    return profile;
}
