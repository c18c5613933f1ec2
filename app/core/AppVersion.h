#pragma once

#include "core/Container.h"

#include <QString>

// The application's version as the build states it ("1.0.0").
QString packageVersion();

// The application's version, asked of the build once and kept.
inline const Provider<QString> appVersionProvider{
    "appVersionProvider", [](Container&) { return std::make_shared<QString>(packageVersion()); }};
