/*
 * Reads and writes the answer that says whether an artifact's content is already committed or
 * still needs an upload token. The writer can add the object to a larger JSON text or produce the
 * bytes alone.
 */
#include "captures/transfer/PreparedArtifactContent.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

namespace {

constexpr QStringView committedKey(u"committed");
constexpr QStringView uploadTokenKey(u"uploadToken");

} // namespace

PreparedArtifactContent parsePreparedArtifactContent(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {committedKey}, {uploadTokenKey});
    PreparedArtifactContent content;
    content.committed = parseBoolean(object.value(committedKey));
    if (object.contains(uploadTokenKey))
        content.uploadToken = parseUploadToken(object.value(uploadTokenKey));
    // Exactly one of the two must hold: committed without a token, or not committed with one.
    // Equal values, both true or both false, are refused.
    if (content.committed == content.uploadToken.has_value())
        throw FormatError("Invalid prepared content state");
    return content;
}

void writePreparedArtifactContent(JsonWriter& out, const PreparedArtifactContent& content) {
    out.beginObject().field(committedKey, content.committed);
    if (content.uploadToken)
        out.field(uploadTokenKey, *content.uploadToken);
    out.endObject();
}

QByteArray preparedArtifactContentToJson(const PreparedArtifactContent& content) {
    JsonWriter out;
    writePreparedArtifactContent(out, content);
    return out.bytes();
}
