/*
 * Writes a camera descriptor as JSON and reads one back strictly. The reader checks the shape and
 * the list bounds before it parses an entry, then fills the descriptor step by step. A failed
 * check throws, so the caller never receives a half-filled descriptor.
 */
#include "session/model/CameraDescriptor.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "session/model/BoundedText.h"

#include <QJsonArray>

namespace {
// A list within its bound; anything else, a missing list included, breaks the capability bounds.
QJsonArray boundedList(const QJsonValue& value, qsizetype maximum) {
    // The bound itself is allowed: with a maximum of 2, two entries pass and three throw. An empty
    // list passes as well.
    if (!value.isArray() || value.toArray().size() > maximum)
        throw FormatError("Invalid camera capability bounds");
    return value.toArray();
}

// Photo and video lists share this loop; the function passed in decides which rules an entry must
// meet.
QList<QualityProfile> readQualities(const QJsonArray& items, QualityProfile (*read)(const QJsonValue&)) {
    QList<QualityProfile> result;
    for (const QJsonValue& item : items)
        result.append(read(item));
    return result;
}

// Compares each pair by quality alone, so two entries that differ only in other fields still
// clash. The lists are bounded to two entries beforehand, which leaves at most one comparison.
void requireDistinct(const QList<QualityProfile>& qualities) {
    for (qsizetype i = 0; i < qualities.size(); ++i) {
        for (qsizetype j = i + 1; j < qualities.size(); ++j) {
            if (qualities[i].quality == qualities[j].quality)
                throw FormatError("Duplicate quality descriptor");
        }
    }
}
} // namespace

void writeCameraDescriptor(JsonWriter& out, const CameraDescriptor& descriptor) {
    out.beginObject();
    out.field(u"id", descriptor.id);
    out.field(u"name", descriptor.name);
    out.key(u"profiles").beginArray();
    for (const CameraProfile& profile : descriptor.profiles)
        writeCameraProfile(out, profile);
    out.endArray();
    out.key(u"photoQualities").beginArray();
    for (const QualityProfile& quality : descriptor.photoQualities)
        writeQualityProfile(out, quality);
    out.endArray();
    out.key(u"videoQualities").beginArray();
    for (const QualityProfile& quality : descriptor.videoQualities)
        writeQualityProfile(out, quality);
    out.endArray();
    out.endObject();
}

QByteArray cameraDescriptorJson(const CameraDescriptor& descriptor) {
    JsonWriter out;
    writeCameraDescriptor(out, descriptor);
    return out.bytes();
}

CameraDescriptor parseCameraDescriptor(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"id", u"name", u"profiles", u"photoQualities", u"videoQualities"});
    // All three bounds are checked before the first entry is parsed, so an oversized list costs no
    // parsing.
    const QJsonArray profiles = boundedList(object.value(u"profiles"), CameraDescriptor::maxProfiles);
    const QJsonArray photos = boundedList(object.value(u"photoQualities"), CameraDescriptor::maxQualities);
    const QJsonArray videos = boundedList(object.value(u"videoQualities"), CameraDescriptor::maxQualities);

    CameraDescriptor descriptor;
    // The order of these steps decides which error is reported: a repeated quality is named even
    // when the id is bad too.
    descriptor.photoQualities = readQualities(photos, &parsePhotoQuality);
    descriptor.videoQualities = readQualities(videos, &parseVideoQuality);
    requireDistinct(descriptor.photoQualities);
    requireDistinct(descriptor.videoQualities);
    descriptor.id = parseOpaqueId(object.value(u"id"));
    descriptor.name = parseBoundedText(object.value(u"name"), CameraDescriptor::maxNameLength);
    // Profiles keep the order of the message, and an empty list leaves the descriptor without
    // profiles.
    for (const QJsonValue& profile : profiles)
        descriptor.profiles.append(parseCameraProfile(profile));
    return descriptor;
}
