/*
 * Reads JSON text into Qt values, checks those values for strict message readers, and writes them
 * back as text. Text enters through readJsonValue, on which readJsonObject and decodeJson build,
 * differing only in how they report failure. The field checks then work on decoded values and
 * throw FormatError instead of converting a wrong type. For output, canonicalJsonText goes through
 * JsonWriter with sorted keys, while jsonText uses Qt's own writer.
 */
#include "core/wire/StrictJson.h"

#include "core/wire/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>

QJsonObject parseJsonObject(const QJsonValue& value) {
    // Qt's decoder only makes text keys, so "Invalid object key" cannot arise from a decoded value.
    if (!value.isObject())
        throw FormatError("Invalid object");
    return value.toObject();
}

void checkObjectShape(const QJsonObject& object, std::initializer_list<QStringView> required,
                      std::initializer_list<QStringView> optional) {
    // Presence is tested by key and not by value, so {"a":null} satisfies a required "a".
    for (QStringView key : required)
        if (!object.contains(key))
            throw FormatError("Invalid object shape");
    // The second pass refuses unknown keys, so a misspelt optional key fails instead of being
    // silently ignored.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        auto same = [&](QStringView known) { return key == known; };
        if (std::none_of(required.begin(), required.end(), same) &&
            std::none_of(optional.begin(), optional.end(), same))
            throw FormatError("Invalid object shape");
    }
}

qint64 parseBoundedInt(const QJsonValue& value, qint64 minimum, qint64 maximum) {
    if (!value.isDouble())
        throw FormatError("Invalid integer");
    qint64 integer = 0;
    const QVariant exact = value.toVariant();
    // Qt hands out a number it holds as an integer as LongLong. Taking it directly keeps every
    // digit: 9007199254740993 would become 9007199254740992 on the way through a double.
    if (exact.typeId() == QMetaType::LongLong) {
        integer = exact.toLongLong();
    } else {
        const double real = value.toDouble();
        // 10.5 differs from its truncation 10 and fails here, while 1e3 passes as 1000. The finite
        // test comes first because infinity equals its own truncation.
        if (!std::isfinite(real) || real != std::trunc(real))
            throw FormatError("Invalid integer");
        // 2^63 is exact as a double; anything at or beyond it (or below -2^63) fits no bounds.
        if (real >= 9223372036854775808.0 || real < -9223372036854775808.0)
            throw FormatError("Integer outside bounds");
        integer = static_cast<qint64>(real);
    }
    if (integer < minimum || integer > maximum)
        throw FormatError("Integer outside bounds");
    return integer;
}

bool parseBoolean(const QJsonValue& value) {
    if (!value.isBool())
        throw FormatError("Invalid boolean");
    return value.toBool();
}

namespace {

// Recurses through the value, so objects inside arrays get sorted keys as well. Array order is
// kept, since it is part of the value.
void writeCanonical(JsonWriter& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end());
        out.beginObject();
        for (const QString& key : keys) {
            out.key(key);
            writeCanonical(out, object.value(key));
        }
        out.endObject();
        break;
    }
    case QJsonValue::Array:
        out.beginArray();
        for (const QJsonValue& item : value.toArray())
            writeCanonical(out, item);
        out.endArray();
        break;
    case QJsonValue::String:
        out.value(value.toString());
        break;
    case QJsonValue::Bool:
        out.value(value.toBool());
        break;
    case QJsonValue::Double: {
        // Integers stay exact here too; only other numbers take the double form, which always
        // shows a fraction or an exponent.
        const QVariant exact = value.toVariant();
        if (exact.typeId() == QMetaType::LongLong)
            out.value(std::int64_t(exact.toLongLong()));
        else
            out.value(value.toDouble());
        break;
    }
    // An undefined value gives the same text as null, so the two compare as identical.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.null();
        break;
    }
}

} // namespace

QByteArray canonicalJsonText(const QJsonValue& value) {
    JsonWriter out;
    writeCanonical(out, value);
    return out.bytes();
}

QJsonValue readJsonValue(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // Qt decodes only objects and arrays at the top; wrapping keeps scalar documents readable too.
    // The unwrapped attempt's error is the one reported, so that offsets point into the text itself.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &wrappedError);
    // The size test refuses texts that only become valid through the brackets: "1,2" wraps to an
    // array of two, and an empty text to an array of none.
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    throw FormatError(
        QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
}

QJsonObject readJsonObject(const QByteArray& text, const char* failure) {
    QJsonValue value;
    try {
        value = readJsonValue(text);
    } catch (const FormatError&) {
        // The caller's text replaces the parser's reason and offset; without one the original
        // error goes on unchanged.
        if (failure)
            throw FormatError(failure);
        throw;
    }
    if (!value.isObject())
        throw FormatError(failure ? failure : "not a JSON object");
    return value.toObject();
}

QJsonValue decodeJson(const QByteArray& text) {
    try {
        return readJsonValue(text);
    } catch (const FormatError&) {
        // Undefined stays distinct from the valid text "null", which decodes to a Null value.
        return QJsonValue(QJsonValue::Undefined);
    }
}

QByteArray jsonText(const QJsonValue& value, QJsonDocument::JsonFormat format) {
    switch (value.type()) {
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(format);
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(format);
    default: {
        // A scalar, written through a one-element array to keep Qt's number and string forms.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Compact output puts nothing between the brackets and the scalar, so dropping the first
        // and last byte turns "[5]" into "5". Indented output would leave line breaks behind,
        // hence the fixed format.
        return wrapped.mid(1, wrapped.size() - 2);
    }
    }
}
