/*
 * Turns the identity into log text, a hash and JSON, and reads it back from a parsed JSON object;
 * toJson and fromJson must keep using the same three keys.
 */
#include "net/identity/StoredSecurityContext.h"

#include "core/wire/FormatError.h"
#include "core/wire/JsonWriter.h"

#include <QHashFunctions>
#include <QJsonValue>

QString StoredSecurityContext::toString() const {
    // The three-text arg fills all places in one pass, so a "%" sequence inside the certificate is
    // not expanded again.
    return QStringLiteral("StoredSecurityContext(privateKey: %1, certificate: %2, certificateHash: %3)")
        .arg(privateKey.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("<redacted>"), certificate,
             certificateHash);
}

// Hashes the same three fields that operator== compares, so equal contexts get equal hashes.
size_t qHash(const StoredSecurityContext& context, size_t seed) {
    return qHashMulti(seed, context.privateKey, context.certificate, context.certificateHash);
}

namespace StoredSecurityContextMapper {

QByteArray toJson(const StoredSecurityContext& context) {
    JsonWriter writer;
    writer.beginObject()
        .field(u"privateKey", context.privateKey)
        .field(u"certificate", context.certificate)
        .field(u"certificateHash", context.certificateHash)
        .endObject();
    return writer.bytes();
}

namespace {

QString requiredText(const QJsonObject& object, const QString& key) {
    // An absent key gives an undefined value, which fails the same test as a number or null; an
    // empty text passes.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw FormatError("StoredSecurityContext: \"" + key.toStdString() + "\" missing or not a text");
    return value.toString();
}

} // namespace

StoredSecurityContext fromJson(const QJsonObject& object) {
    return StoredSecurityContext{requiredText(object, QStringLiteral("privateKey")),
                                 requiredText(object, QStringLiteral("certificate")),
                                 requiredText(object, QStringLiteral("certificateHash"))};
}

} // namespace StoredSecurityContextMapper
