#pragma once

#include <QDBusArgument>
#include <QVariant>

// An accent colour as the portal sends it: red, green and blue in a structure of three doubles.
inline QVariant portalRgb(double red, double green, double blue) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << red << green << blue;
    argument.endStructure();
    return QVariant::fromValue(argument);
}
