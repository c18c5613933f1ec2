#pragma once

#include "core/Container.h"

#include <QStringList>

// The command-line arguments the program was started with (without the program's path); set at
// start-up, an empty list otherwise.
inline const Provider<QStringList> argsProvider{"argsProvider",
                                                [](Container&) { return std::make_shared<QStringList>(); }};
