/*
 * Converts one media or poster description between JSON and ArtifactContent. Reading is strict:
 * the kind and the poster flag choose the expected content type, the bounds and whether a duration
 * must be present, and a violation of the type or duration rule throws FormatError. Writing
 * applies no checks, so a content built by hand is written as it stands.
 */
#include "captures/transfer/ArtifactContent.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

namespace {

// Inclusive upper limits for one role; the lower limit is 1 for all three, so empty files and zero
// dimensions are out of range.
struct ContentBounds {
    qint64 maxWidth;
    qint64 maxHeight;
    qint64 maxSizeBytes;
};

// The size limits equal what a host announces for photos and videos; 1,800,000 ms is its longest recording.
constexpr ContentBounds photoMedia{4096, 4096, 33'554'432};
// The size limit is 4 GiB, one more than an unsigned 32-bit number can hold, so sizes must stay
// 64-bit. Width and height are not interchangeable: 1920 by 1080 fits, while 1080 by 1920 exceeds
// the height limit.
constexpr ContentBounds videoMedia{1920, 1080, 4'294'967'296};
constexpr ContentBounds videoPoster{640, 640, 2'097'152};
constexpr qint64 maxDurationMs = 1'800'000;

constexpr QStringView contentTypeKey(u"contentType");
constexpr QStringView sizeBytesKey(u"sizeBytes");
constexpr QStringView sha256Key(u"sha256");
constexpr QStringView widthKey(u"width");
constexpr QStringView heightKey(u"height");
constexpr QStringView durationMsKey(u"durationMs");

} // namespace

ArtifactContent parseArtifactContent(const QJsonValue& value, RecordKind kind, bool poster) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {contentTypeKey, sizeBytesKey, sha256Key, widthKey, heightKey}, {durationMsKey});
    // The poster flag wins over the kind: a video's poster is a JPEG with the poster limits,
    // although its kind is video.
    const bool jpeg = poster || kind == RecordKind::photo;
    const ContentBounds& bounds = poster ? videoPoster : kind == RecordKind::photo ? photoMedia : videoMedia;

    ArtifactContent content;
    content.contentType = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("video/mp4");
    const QJsonValue contentType = object.value(contentTypeKey);
    // The comparison is exact, so "image/jpg" or "IMAGE/JPEG" is refused where "image/jpeg" is
    // expected.
    if (!contentType.isString() || contentType.toString() != content.contentType)
        throw FormatError("Invalid artifact content type");
    content.width = parseBoundedInt(object.value(widthKey), 1, bounds.maxWidth);
    content.height = parseBoundedInt(object.value(heightKey), 1, bounds.maxHeight);
    const bool hasDuration = object.contains(durationMsKey);
    // The shape check lists the duration as optional because it does not know the role; these two
    // tests make it forbidden for a JPEG and required for a video.
    if (jpeg && hasDuration)
        throw FormatError("JPEG content cannot have a duration");
    if (!jpeg && !hasDuration)
        throw FormatError("Video duration is required");
    content.sizeBytes = parseBoundedInt(object.value(sizeBytesKey), 1, bounds.maxSizeBytes);
    content.sha256 = parseSha256Digest(object.value(sha256Key));
    if (hasDuration)
        content.durationMs = parseBoundedInt(object.value(durationMsKey), 1, maxDurationMs);
    return content;
}

// Appends the object at the writer's current position, which lets the manifest nest it after a
// key.
void writeArtifactContent(JsonWriter& out, const ArtifactContent& content) {
    out.beginObject()
        .field(contentTypeKey, content.contentType)
        .field(sizeBytesKey, std::int64_t(content.sizeBytes))
        .field(sha256Key, content.sha256)
        .field(widthKey, std::int64_t(content.width))
        .field(heightKey, std::int64_t(content.height));
    // An unset duration leaves the key out instead of writing null, since the parser refuses a
    // JPEG that has the key at all.
    if (content.durationMs)
        out.field(durationMsKey, std::int64_t(*content.durationMs));
    out.endObject();
}

QByteArray artifactContentToJson(const ArtifactContent& content) {
    JsonWriter out;
    writeArtifactContent(out, content);
    return out.bytes();
}
