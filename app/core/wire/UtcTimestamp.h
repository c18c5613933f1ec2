#pragma once

#include "core/wire/Instant.h"

#include <QJsonValue>
#include <QString>
#include <optional>

// An instant's date and time of day in UTC, in the proleptic Gregorian calendar (which has a year 0).
struct UtcDateTime {
    qint64 year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};
UtcDateTime utcDateTimeOf(Instant instant);
// Writes a value that is not negative with at least `width` digits, zero-padded, and returns the
// position after them: texts made for every record are written digit by digit into one buffer.
char16_t* writeZeroPaddedDigits(char16_t* at, qint64 value, int width);

// The canonical UTC timestamp text: yyyy-MM-ddTHH:mm:ss.mmm, three more digits when the microseconds
// are not zero, then "Z" (years outside 0..9999 as "-yyyy" or a sign and six digits). The instant must
// already be in UTC.
QString formatUtcTimestamp(Instant instant);

// Reads an ISO-8601 date and time ("2025-03-07T09:05:00Z", "20250307 090500.5+01:00", ...). A text
// with a zone gives a UTC instant; one without gives a local instant. None when it is not such a text.
std::optional<Instant> parseIsoDateTime(QStringView text);

// Reads a UTC timestamp field: only a text that prints back exactly as itself passes.
// Fails with "Invalid timestamp" (not a text) or "Invalid UTC timestamp".
Instant parseUtcTimestamp(const QJsonValue& value);
