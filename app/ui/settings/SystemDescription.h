#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Longer values are of no use on one line of the info screen.
inline constexpr qsizetype maxSystemValueLength = 200;

// A map as "{key: value, key: {…}}": entries in the map's order, nested maps the same way, fractional
// numbers with at least one decimal ("1920.0").
QString mapText(const QVariantMap& map);

// What the system says of itself: kernel, architecture, product and host names.
QVariantMap deviceInformationMap();

// One map text per screen: id, name, size, visiblePosition, visibleSize and scaleFactor.
QStringList displayTexts();
