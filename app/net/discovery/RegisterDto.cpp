#include "net/discovery/RegisterDto.h"

#include "core/ControlCharacters.h"
#include "core/wire/JsonWriter.h"

QByteArray RegisterDto::toJson() const {
    JsonWriter out;
    out.beginObject().field(u"alias", alias).key(u"deviceModel");
    deviceModel ? out.value(*deviceModel) : out.null();
    out.key(u"deviceType");
    deviceType ? out.value(enumName(*deviceType)) : out.null();
    out.field(u"fingerprint", fingerprint).key(u"port");
    port ? out.value(std::int64_t(*port)) : out.null();
    out.field(u"version", version).endObject();
    return out.bytes();
}

RegisterDto RegisterDto::fromJson(const QJsonObject& object) {
    const auto requiredText = [&](const char* key) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (!value.isString())
            throw FormatError(std::string("RegisterDto without ") + key);
        return value.toString();
    };
    RegisterDto dto;
    // The names are shown on screens and kept in the nearby list: without control characters and
    // bounded. The fingerprint is an identity, so it is refused rather than changed.
    dto.alias = withoutControlCharacters(requiredText("alias"), maxPeerNameLength);
    dto.fingerprint = requiredText("fingerprint");
    if (dto.fingerprint.size() > maxFingerprintLength || hasControlOrBrokenCharacter(dto.fingerprint))
        throw FormatError("RegisterDto with a malformed fingerprint");
    // Only the tag's first letter is read; what a peer writes after it is kept as a name is.
    dto.version = withoutControlCharacters(requiredText("version"), maxPeerNameLength);
    const QJsonValue model = object.value(u"deviceModel");
    if (model.isString())
        dto.deviceModel = withoutControlCharacters(model.toString(), maxPeerNameLength);
    const QJsonValue type = object.value(u"deviceType");
    if (!type.isUndefined() && !type.isNull())
        dto.deviceType = enumFromName<DeviceType>(type.toString()).value_or(DeviceType::unknown);
    // A number that no 64-bit integer holds is no port at all, never an integer made up from it.
    constexpr double beyondIntegers = 9223372036854775808.0; // 2^63
    const QJsonValue port = object.value(u"port");
    if (port.isDouble() && port.toDouble() > -beyondIntegers && port.toDouble() < beyondIntegers)
        dto.port = qint64(port.toDouble());
    return dto;
}

bool isCompatibleVersion(const QString& version) {
    return version.startsWith(protocolVersion.front());
}
