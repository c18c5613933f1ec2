#pragma once

#include "core/wire/Instant.h"

#include <QJsonValue>
#include <QString>
#include <optional>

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
