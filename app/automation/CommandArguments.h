#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <stdexcept>
#include <string>

// The arguments of an automation command; a missing or mistyped one is the caller's mistake.

inline QString requiredText(const QJsonObject& command, const char* key) {
    const QJsonValue value = command.value(QLatin1StringView(key));
    if (!value.isString())
        throw std::invalid_argument(std::string("missing text argument ") + key);
    return value.toString();
}

inline bool requiredBool(const QJsonObject& command, const char* key) {
    const QJsonValue value = command.value(QLatin1StringView(key));
    if (!value.isBool())
        throw std::invalid_argument(std::string("missing boolean argument ") + key);
    return value.toBool();
}
