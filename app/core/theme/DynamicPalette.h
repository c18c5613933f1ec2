#pragma once

#include <QColor>

// The colours the system offers the application; only the primary colour is used.
struct DynamicPalette {
    QColor primary;

    bool operator==(const DynamicPalette&) const = default;
};
