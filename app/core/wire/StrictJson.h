#pragma once

#include "core/EnumNames.h"
#include "core/wire/FormatError.h"

#include <QByteArray>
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

// Decodes a JSON text into one value; none (an undefined value) when it is not valid JSON.
QJsonValue decodeJson(const QByteArray& text);
