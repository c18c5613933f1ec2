/*
 * Turns a log entry into JSON and back, with the time written as local time. Reading is strict
 * about both keys and throws FormatError instead of returning a half-filled entry.
 */
#include "core/log/LogEntry.h"

#include "core/wire/FormatError.h"
#include "core/wire/JsonWriter.h"

QByteArray LogEntry::toJson() const {
    JsonWriter out;
    out.beginObject()
        .field(u"timestamp", timestamp.toLocalTime().toString(Qt::ISODateWithMs))
        .field(u"log", log)
        .endObject();
    return out.bytes();
}

LogEntry LogEntry::fromJson(const QJsonObject& object) {
    const auto text = [&](const char* key) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        // A missing key yields an undefined value, which is not a string either, so this one test
        // covers both cases.
        if (!value.isString())
            throw FormatError(
                QStringLiteral("%1 without %2").arg(QLatin1StringView(typeId), QLatin1StringView(key)));
        return value.toString();
    };
    LogEntry entry{QDateTime::fromString(text("timestamp"), Qt::ISODateWithMs), text("log")};
    if (!entry.timestamp.isValid())
        throw FormatError(QStringLiteral("%1 with a malformed timestamp").arg(QLatin1StringView(typeId)));
    entry.timestamp = entry.timestamp.toLocalTime();
    return entry;
}
