/*
 * Converts the pairing message to and from JSON; request and reply use the same form.
 */
#include "net/pairing/PairDto.h"

#include "core/wire/JsonWriter.h"

QByteArray PairDto::toJson() const {
    JsonWriter out;
    out.beginObject().key(u"info").raw(info.toJson()).field(u"pairId", pairId).endObject();
    return out.bytes();
}

PairDto PairDto::fromJson(const QJsonObject& object) {
    const QJsonValue info = object.value(u"info");
    const QJsonValue pairId = object.value(u"pairId");
    // A missing key reads as an undefined value, so this one test covers an absent, null or
    // wrongly typed info.
    if (!info.isObject())
        throw FormatError("PairDto without info");
    if (!pairId.isString())
        throw FormatError("PairDto without pairId");
    return PairDto{RegisterDto::fromJson(info.toObject()), pairId.toString()};
}
