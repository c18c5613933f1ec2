/*
 * Reads and writes the controller's answer to a prepare request, leaving each part's content to
 * the prepared-content functions. The media part is required and the poster optional in both
 * directions.
 */
#include "captures/transfer/ArtifactPrepareReply.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

namespace {

constexpr QStringView artifactIdKey(u"artifactId");
constexpr QStringView mediaKey(u"media");
constexpr QStringView posterKey(u"poster");

} // namespace

ArtifactPrepareReply parseArtifactPrepareReply(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {artifactIdKey, mediaKey}, {posterKey});
    ArtifactPrepareReply reply;
    reply.artifactId = parseOpaqueId(object.value(artifactIdKey));
    reply.media = parsePreparedArtifactContent(object.value(mediaKey));
    // Presence of the key decides, so a null poster is still handed to the content parser and not
    // taken as absent.
    if (object.contains(posterKey))
        reply.poster = parsePreparedArtifactContent(object.value(posterKey));
    return reply;
}

QByteArray artifactPrepareReplyToJson(const ArtifactPrepareReply& reply) {
    JsonWriter out;
    // The open media key needs its value next, which the following call supplies.
    out.beginObject().field(artifactIdKey, reply.artifactId).key(mediaKey);
    writePreparedArtifactContent(out, reply.media);
    if (reply.poster) {
        out.key(posterKey);
        writePreparedArtifactContent(out, *reply.poster);
    }
    out.endObject();
    return out.bytes();
}
