/*
 * Carries a preview preference to and from JSON and turns its frame rate choice into a number.
 * Codec and frame rate travel by name, so automatic survives the trip and becomes 30 only in
 * frameRateFps.
 */
#include "session/model/PreviewPreference.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"

int frameRateFps(const PreviewPreference& preference) {
    switch (preference.frameRate) {
    case WebcamFrameRate::fps10:
        return 10;
    case WebcamFrameRate::fps15:
        return 15;
    case WebcamFrameRate::fps20:
        return 20;
    // Automatic and fps30 leave the switch for the shared return below, where a value matching no
    // case would end as well.
    case WebcamFrameRate::automatic:
    case WebcamFrameRate::fps30:
        break;
    }
    return 30;
}

void writePreviewPreference(JsonWriter& out, const PreviewPreference& preference) {
    out.beginObject();
    out.field(u"maxWidth", preference.maxWidth);
    out.field(u"maxHeight", preference.maxHeight);
    out.field(u"codec", QString(nameOf(preference.codec)));
    out.field(u"frameRate", QString(nameOf(preference.frameRate)));
    out.endObject();
}

PreviewPreference parsePreviewPreference(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"maxWidth", u"maxHeight", u"codec", u"frameRate"});
    PreviewPreference preference;
    // Width and height are bounded separately: 720 by 1080 passes, while 1080 by 1920 fails on its
    // height.
    preference.maxWidth =
        int(parseBoundedInt(object.value(u"maxWidth"), 1, PreviewPreference::maxPreviewWidth));
    preference.maxHeight =
        int(parseBoundedInt(object.value(u"maxHeight"), 1, PreviewPreference::maxPreviewHeight));
    preference.codec = parseEnumByName<WebcamPreviewCodec>(object.value(u"codec"));
    preference.frameRate = parseEnumByName<WebcamFrameRate>(object.value(u"frameRate"));
    return preference;
}
