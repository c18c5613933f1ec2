#include "host/WindowCentering.h"

QPoint centeredWindowOrigin(QSize frameSize, QRect workArea) {
    // Edges as left/top inclusive and right/bottom exclusive, so that a 1920 wide area has right 1920.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    return {(workArea.left() + right - frameSize.width()) / 2,
            (workArea.top() + bottom - frameSize.height()) / 2};
}
