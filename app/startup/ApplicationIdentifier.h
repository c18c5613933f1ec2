#pragma once

#include <QString>

// This program's identifier. A second start sends it to the running instance, which brings its
// window to the front only for this exact text.
inline const QString applicationIdentifier = QStringLiteral("org.vistaro.desktop");
