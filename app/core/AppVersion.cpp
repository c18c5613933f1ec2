/*
 * Returns the version text that the VISTARO_VERSION macro fixes at compile time.
 */
#include "core/AppVersion.h"

QString packageVersion() {
    return QStringLiteral(VISTARO_VERSION);
}
