#pragma once

#include "host/StackedWindow.h"

#include <QList>

// Whether the own window is the front-most window the user sees: false while it is itself unseen;
// otherwise walks the windows from the top, skipping unseen, shell and tool windows and windows without
// an area, and answers true at the own window or at the first remaining window when it belongs to the
// own process.
bool findTopAppWindow(const StackedWindow& own, qint64 ownProcessId, const QList<StackedWindow>& topFirst);
