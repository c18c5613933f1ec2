#pragma once

#include <functional>

class QQuickWindow;

// Runs `callback` once, after the window has drawn its first frame. A window that is hidden (a start
// into the tray) draws nothing, so then it runs on the next turn of the event loop instead. Nothing
// runs when the window is destroyed first.
void afterFirstFrame(QQuickWindow& window, std::function<void()> callback);
