/*
 * Clears only the minimised flag before showing, so a maximised or full-screen state survives the
 * restore.
 */
#include "desktop/WindowFront.h"

#include <QWindow>

void bringWindowToFront(QWindow& window) {
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}
