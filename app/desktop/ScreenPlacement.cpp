/*
 * Finds the screen for a small window and fits its corner into that screen's free area.
 */
#include "desktop/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

QRect moveToScreenAt(QWindow& window, QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(point, window.size());
    window.setScreen(screen);
    return screen->availableGeometry();
}

// In a room from 0 to 1919, a 200-wide window at x 1900 moves to 1719. The inner max keeps clamp's
// bounds in order when the window is larger than the room; it then starts at the left or top edge.
QPoint keptWithin(QPoint corner, QSize size, QRect room) {
    return {std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - size.width())),
            std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() - size.height()))};
}
