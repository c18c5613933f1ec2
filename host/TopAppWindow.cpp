/*
 * Decides the z-order question on window descriptions alone, without asking the desktop.
 */
#include "host/TopAppWindow.h"

bool findTopAppWindow(const StackedWindow& own, qint64 ownProcessId, const QList<StackedWindow>& topFirst) {
    if (!own.seen())
        return false;
    for (const StackedWindow& window : topFirst) {
        if (window.id == own.id)
            return true;
        if (!window.seen() || window.shell || window.toolWindow)
            continue;
        if (!window.size.isValid() || window.size.isEmpty())
            continue;
        // The first window left decides; one that does not tell its process never matches.
        return window.processId == ownProcessId;
    }
    return false;
}
