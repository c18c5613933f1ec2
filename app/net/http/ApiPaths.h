#pragma once

#include <QString>

// Every API path lies under this prefix.
inline const QString apiPrefix = QStringLiteral("/korvel/zentar/");

inline QString apiPath(const char* rest) {
    return apiPrefix + QLatin1StringView(rest);
}
