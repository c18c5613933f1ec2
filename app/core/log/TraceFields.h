#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The fields of a trace event, in the order they were given; a null value stands for "none".
using TraceFields = QList<QPair<QString, QVariant>>;

// The value under `key`, or a null value when the key is absent.
QVariant traceField(const TraceFields& fields, QStringView key);

// Sets `key` to `value`: a key already present keeps its place, a new key goes last.
void setTraceField(TraceFields& fields, const QString& key, const QVariant& value);

// Sets every entry of the map, in the map's (key) order, as setTraceField does.
void appendTraceFields(TraceFields& fields, const QVariantMap& entries);

// The value as text, or nothing when it is null.
std::optional<QString> traceText(const QVariant& value);
