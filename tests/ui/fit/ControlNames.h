#pragma once

#include <QStringList>

class QQuickItem;

// What a screen reader or a user would miss on a screen: every shown control that can be pressed
// (a button, a row, a tab, a check) without a name (its Accessible.name or, without one, its text; a
// name without a letter or a digit, a lone glyph, counts as none),
// and every shown icon (a text in `iconFamily`) that is not one glyph of an installed icon font: an
// unknown icon name, or no such font. Each entry names the item's path and what is wrong.
QStringList findUnnamedControlsAndBrokenIcons(QQuickItem* root, const QString& iconFamily);
