/*
 * Converts an artifact's transfer status between JSON and its document struct. Parsing checks the
 * set of keys first, then the status name and the progress range, and only then fills the
 * document, so a caller gets either a complete document or an exception. Writing does no checks of
 * its own.
 */
#include "captures/transfer/ArtifactTransferStatusDocument.h"

#include "artifacts/TransferEnums.h"
#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QStringView artifactIdKey(u"artifactId");
constexpr QStringView statusKey(u"status");
constexpr QStringView progressKey(u"progress");
constexpr QStringView retryAvailableKey(u"retryAvailable");
constexpr QStringView stableErrorCodeKey(u"stableErrorCode");

// The type is checked first because toString gives an empty string for a value that is not a
// string.
bool isStatusName(const QJsonValue& value) {
    if (!value.isString())
        return false;
    return enumFromName<ArtifactTransferStatus>(value.toString()).has_value();
}

bool isProgress(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double progress = value.toDouble();
    // Both ends are allowed: 0 and 1 pass, 1.01 and -0.1 do not.
    return std::isfinite(progress) && progress >= 0 && progress <= 1;
}

} // namespace

ArtifactTransferStatusDocument parseArtifactTransferStatusDocument(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {artifactIdKey, statusKey, progressKey, retryAvailableKey},
                     {stableErrorCodeKey});
    if (!isStatusName(object.value(statusKey)) || !isProgress(object.value(progressKey)))
        throw FormatError("Invalid artifact transfer status");
    ArtifactTransferStatusDocument document;
    document.artifactId = parseOpaqueId(object.value(artifactIdKey));
    document.status = object.value(statusKey).toString();
    document.progress = object.value(progressKey).toDouble();
    document.retryAvailable = parseBoolean(object.value(retryAvailableKey));
    // Asks for the key, not its value, so a null code goes to the parser instead of counting as
    // absent.
    if (object.contains(stableErrorCodeKey))
        document.stableErrorCode = parseStableErrorCode(object.value(stableErrorCodeKey));
    return document;
}

QByteArray artifactTransferStatusDocumentToJson(const ArtifactTransferStatusDocument& document) {
    JsonWriter out;
    out.beginObject()
        .field(artifactIdKey, document.artifactId)
        .field(statusKey, document.status)
        .field(progressKey, document.progress)
        .field(retryAvailableKey, document.retryAvailable);
    if (document.stableErrorCode)
        out.field(stableErrorCodeKey, *document.stableErrorCode);
    out.endObject();
    return out.bytes();
}
