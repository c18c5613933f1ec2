#pragma once

class QQuickWindow;

// While capture profiling is on, times every frame of the window from then on: the scene graph's
// synchronisation as the frame's build and its rendering as the raster, added in microseconds to
// uiBuildStats and uiRasterStats on the UI thread. Does nothing when profiling is off, and nothing
// after the first call. Call it before the window's first frame.
void registerFrameTimings(QQuickWindow& window);
