#pragma once

#include "core/wire/EnumNames.h"
#include "core/wire/FormatError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <array>
#include <cstddef>
#include <initializer_list>

// Building blocks of the strict readers of peer messages. Each fails with a FormatError at the first
// violation; a message reader calls them in its own fixed order.

// The value as an object, else "Invalid object".
QJsonObject parseJsonObject(const QJsonValue& value);

// Every required key present and no key outside both sets, else "Invalid object shape". A key whose
// value is null counts as present.
void checkObjectShape(const QJsonObject& object, std::initializer_list<QStringView> required,
                      std::initializer_list<QStringView> optional = {});

// A number equal to its own integer truncation (10 and 10.0 alike), else "Invalid integer"; then
// minimum <= n <= maximum, else "Integer outside bounds". Numbers beyond the 64-bit range are never
// converted.
qint64 parseBoundedInt(const QJsonValue& value, qint64 minimum, qint64 maximum);

// JSON true or false, else "Invalid boolean".
bool parseBoolean(const QJsonValue& value);

// The enumeration value whose name equals the text value; else "Invalid enum".
template <typename Enum> Enum parseEnumByName(const QJsonValue& value) {
    if (value.isString()) {
        if (const std::optional<Enum> parsed = enumFromName<Enum>(value.toString()))
            return *parsed;
    }
    throw FormatError("Invalid enum");
}

// JSON text of the value with the keys of every object, at every depth, in sorted order; the form in
// which two documents are compared for identity.
QByteArray canonicalJsonText(const QJsonValue& value);

// Every JSON text that is received or loaded is read by one of these.

// The one value a JSON text holds, scalars included; else "not valid JSON at offset N: reason", the
// offset counted in the text's own bytes.
QJsonValue readJsonValue(const QByteArray& text);

// The JSON object a text holds; else the failure of readJsonValue or "not a JSON object". A caller
// whose logs and replies name the input in their own words passes that one text as failure.
QJsonObject readJsonObject(const QByteArray& text, const char* failure = nullptr);

// readJsonValue without the error: none (an undefined value) when the text is not valid JSON.
QJsonValue decodeJson(const QByteArray& text);

// Qt's JSON text of a value whose key order does not matter (JsonWriter keeps the order where it does).
// Scalars are written compact in any format.
QByteArray jsonText(const QJsonValue& value, QJsonDocument::JsonFormat format = QJsonDocument::Compact);
