#pragma once

#include <QPoint>
#include <QRect>

class QWindow;

// Small windows opened at the pointer (the tray's menu and tooltip) stay on the screen they open on.

// Moves the window to the screen that holds the point (the primary screen when none does) and returns
// the area its windows may take there.
QRect moveToScreenAt(QWindow& window, QPoint point);
// The window's corner, moved as little as it takes for the window to lie within the room.
QPoint keptWithin(QPoint corner, QSize size, QRect room);
