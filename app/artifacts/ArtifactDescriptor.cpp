/*
 * Converts an artifact descriptor to and from its JSON object. The writer puts the fields out as
 * they stand and does no range checks of its own, while the reader checks the shape first and then
 * each value against the limits in ArtifactDescriptor. Both spell out the same keys, so a new
 * field needs a line in the writer, an entry in one of the reader's two key lists and a read.
 */
#include "artifacts/ArtifactDescriptor.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "core/wire/WireIds.h"

void writeArtifactDescriptor(JsonWriter& out, const ArtifactDescriptor& artifact) {
    out.beginObject();
    out.field(u"artifactId", artifact.artifactId);
    out.field(u"kind", QString(nameOf(artifact.kind)));
    out.field(u"quality", QString(nameOf(artifact.quality)));
    out.field(u"status", QString(nameOf(artifact.status)));
    if (artifact.capturedAt)
        out.field(u"capturedAt", formatUtcTimestamp(*artifact.capturedAt));
    if (artifact.width)
        out.field(u"width", *artifact.width);
    if (artifact.height)
        out.field(u"height", *artifact.height);
    if (artifact.durationMs)
        out.field(u"durationMs", std::int64_t(*artifact.durationMs));
    if (artifact.sizeBytes)
        out.field(u"sizeBytes", std::int64_t(*artifact.sizeBytes));
    out.field(u"posterAvailable", artifact.posterAvailable);
    out.field(u"transferPhase", QString(nameOf(artifact.transferPhase)));
    out.field(u"retryAvailable", artifact.retryAvailable);
    if (artifact.stableErrorCode)
        out.field(u"stableErrorCode", *artifact.stableErrorCode);
    out.endObject();
}

ArtifactDescriptor parseArtifactDescriptor(const QJsonValue& value) {
    using A = ArtifactDescriptor;
    const QJsonObject object = parseJsonObject(value);
    // Only keys of the second list may be absent, so the reads below test just those with
    // contains.
    checkObjectShape(object,
                     {u"artifactId", u"kind", u"quality", u"status", u"posterAvailable", u"transferPhase",
                      u"retryAvailable"},
                     {u"capturedAt", u"width", u"height", u"durationMs", u"sizeBytes", u"stableErrorCode"});

    A artifact;
    // The kind picks the limits that follow: a width of 3000 passes for a photo (up to 4096) but
    // fails for a video (up to 1920).
    artifact.kind = parseEnumByName<RecordKind>(object.value(u"kind"));
    const bool photo = artifact.kind == RecordKind::photo;
    if (object.contains(u"width"))
        artifact.width =
            int(parseBoundedInt(object.value(u"width"), 1, photo ? A::maxPhotoSide : A::maxVideoWidth));
    if (object.contains(u"height"))
        artifact.height =
            int(parseBoundedInt(object.value(u"height"), 1, photo ? A::maxPhotoSide : A::maxVideoHeight));
    // The first test ensures that height is set whenever the product is computed. The largest
    // photo the side limits admit, 4096 x 4096 = 16,777,216 pixels, stays below maxPixels.
    if (artifact.width.has_value() != artifact.height.has_value() ||
        (artifact.width && qint64(*artifact.width) * *artifact.height > A::maxPixels))
        throw FormatError("Invalid artifact dimensions");
    if (object.contains(u"durationMs")) {
        artifact.durationMs = parseBoundedInt(object.value(u"durationMs"), 1, A::maxDurationMs);
        // The range is checked first, so a photo with durationMs 0 fails there and one with 500
        // fails here.
        if (photo)
            throw FormatError("Photo cannot have a duration");
    }
    if (object.contains(u"sizeBytes"))
        artifact.sizeBytes =
            parseBoundedInt(object.value(u"sizeBytes"), 1, photo ? A::maxPhotoBytes : A::maxVideoBytes);
    artifact.artifactId = parseOpaqueId(object.value(u"artifactId"));
    artifact.quality = parseEnumByName<CaptureQuality>(object.value(u"quality"));
    artifact.status = parseEnumByName<WebcamArtifactStatus>(object.value(u"status"));
    if (object.contains(u"capturedAt"))
        artifact.capturedAt = parseUtcTimestamp(object.value(u"capturedAt"));
    artifact.posterAvailable = parseBoolean(object.value(u"posterAvailable"));
    artifact.transferPhase = parseEnumByName<WebcamTransferPhase>(object.value(u"transferPhase"));
    artifact.retryAvailable = parseBoolean(object.value(u"retryAvailable"));
    if (object.contains(u"stableErrorCode"))
        artifact.stableErrorCode = parseStableErrorCode(object.value(u"stableErrorCode"));
    return artifact;
}
