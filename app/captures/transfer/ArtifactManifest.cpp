/*
 * Reads and writes the manifest of one captured artifact, leaving the media and poster objects to
 * the content functions. The parser settles the kind first, because the poster rule and the limits
 * of both contents depend on it. For comparison, a manifest is written as JSON, decoded and
 * rewritten as canonical text.
 */
#include "captures/transfer/ArtifactManifest.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "core/wire/WireIds.h"

namespace {

constexpr QStringView artifactIdKey(u"artifactId");
constexpr QStringView kindKey(u"kind");
constexpr QStringView qualityKey(u"quality");
constexpr QStringView capturedAtKey(u"capturedAt");
constexpr QStringView mediaKey(u"media");
constexpr QStringView posterKey(u"poster");

} // namespace

ArtifactManifest parseArtifactManifest(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {artifactIdKey, kindKey, qualityKey, capturedAtKey, mediaKey}, {posterKey});
    ArtifactManifest manifest;
    manifest.kind = parseEnumByName<RecordKind>(object.value(kindKey));
    // The test looks for the key, not its value, so a photo with a null poster is refused as well.
    if (manifest.kind == RecordKind::photo && object.contains(posterKey))
        throw FormatError("Photo cannot have a poster");
    manifest.artifactId = parseOpaqueId(object.value(artifactIdKey));
    manifest.quality = parseEnumByName<CaptureQuality>(object.value(qualityKey));
    manifest.capturedAt = parseUtcTimestamp(object.value(capturedAtKey));
    manifest.media = parseArtifactContent(object.value(mediaKey), manifest.kind, false);
    // A video may come without a poster; the field then stays unset and the writer leaves the key
    // out.
    if (object.contains(posterKey))
        manifest.poster = parseArtifactContent(object.value(posterKey), manifest.kind, true);
    return manifest;
}

QByteArray artifactManifestToJson(const ArtifactManifest& manifest) {
    JsonWriter out;
    // The chain ends on a key, so the media object must be the next thing written.
    out.beginObject()
        .field(artifactIdKey, manifest.artifactId)
        .field(kindKey, QString(nameOf(manifest.kind)))
        .field(qualityKey, QString(nameOf(manifest.quality)))
        .field(capturedAtKey, formatUtcTimestamp(manifest.capturedAt.toUtc()))
        .key(mediaKey);
    writeArtifactContent(out, manifest.media);
    if (manifest.poster) {
        out.key(posterKey);
        writeArtifactContent(out, *manifest.poster);
    }
    out.endObject();
    return out.bytes();
}

QByteArray encodeArtifactManifest(const ArtifactManifest& manifest) {
    // The detour through decoded JSON makes the result independent of the order in which the
    // fields are written above, so equal manifests give equal bytes.
    return canonicalJsonText(decodeJson(artifactManifestToJson(manifest)));
}
