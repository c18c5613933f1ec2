#include "core/log/TraceFields.h"

#include <algorithm>

QVariant traceField(const TraceFields& fields, QStringView key) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [key](const auto& field) { return field.first == key; });
    return found == fields.end() ? QVariant() : found->second;
}

void setTraceField(TraceFields& fields, const QString& key, const QVariant& value) {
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

std::optional<double> traceNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> traceText(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}
