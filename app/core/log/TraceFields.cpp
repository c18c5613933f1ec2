/*
 * Treats an ordered list of pairs as a small map: reading and writing both search from the front
 * for the first pair with the key. A list built through setTraceField alone therefore holds a key
 * at most once.
 */
#include "core/log/TraceFields.h"

#include <algorithm>

QVariant traceField(const TraceFields& fields, QStringView key) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [key](const auto& field) { return field.first == key; });
    return found == fields.end() ? QVariant() : found->second;
}

void setTraceField(TraceFields& fields, const QString& key, const QVariant& value) {
    // The non-const begin() detaches a shared list first, so writing through the iterator leaves
    // other copies unchanged.
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&key](const auto& field) { return field.first == key; });
    if (found == fields.end())
        fields.append({key, value});
    else
        found->second = value;
}

void appendTraceFields(TraceFields& fields, const QVariantMap& entries) {
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        setTraceField(fields, entry.key(), entry.value());
}

std::optional<QString> traceText(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}
