#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>

// The main window's saved geometry as the preferences hold it: either part may be missing.
struct WindowDimensions {
    std::optional<QSizeF> size;
    std::optional<QPointF> position;
};
