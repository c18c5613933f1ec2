#pragma once

#include "core/Container.h"
#include "core/PackageInfo.h"

#include <QString>

// The application's version without its build ("1.0.2"), from the package information, asked once and kept.
inline const Provider<QString> appVersionProvider{
    "appVersionProvider",
    [](Container&) { return std::make_shared<QString>(PackageInfo::current().versionText()); }};
