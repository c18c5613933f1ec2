#include "host/WindowCentering.h"

#include <gtest/gtest.h>

TEST(WindowCentering, CentresInTheWorkAreaTruncatingTowardZero) {
    struct Case {
        QSize frame;
        QRect workArea;
        QPoint origin;
    };
    const Case cases[] = {
        {{800, 600}, QRect(0, 0, 1920, 1040), {560, 220}},
        {{800, 600}, QRect(0, 0, 1919, 1040), {559, 220}},
        // Wider than the work area: a negative offset, truncated toward zero.
        {{1500, 600}, QRect(0, 0, 1280, 1040), {-110, 220}},
        {{1501, 1041}, QRect(0, 0, 1280, 1040), {-110, 0}},
        // A work area that does not start at the origin (a panel on the left and on top).
        {{500, 600}, QRect(64, 32, 1856, 1048), {742, 256}},
        // A primary screen right of another one.
        {{500, 600}, QRect(-1920, 0, 1920, 1080), {-1210, 240}},
        {{0, 0}, QRect(0, 0, 3, 3), {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centeredWindowOrigin(c.frame, c.workArea), c.origin)
            << c.frame.width() << "x" << c.frame.height() << " in " << c.workArea.x() << "," << c.workArea.y()
            << " " << c.workArea.width() << "x" << c.workArea.height();
}
