#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of the given outer size (frame included) lies centred in the work area: the middle of
// the work area's edges minus half the window, truncated toward zero. A window larger than the work
// area gets a negative offset.
QPoint centeredWindowOrigin(QSize frameSize, QRect workArea);
