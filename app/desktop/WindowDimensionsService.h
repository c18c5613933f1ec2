#pragma once

#include "desktop/WindowDimensions.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

class PersistenceService;
class QWindow;

// Where the main window opens and what of its geometry is kept, over the preferences store. Geometry
// is in logical pixels.
class WindowDimensionsService {
public:
    static constexpr QSizeF minimumSize{400, 500};
    static constexpr QSizeF preferredSize{820, 680};

    explicit WindowDimensionsService(std::shared_ptr<PersistenceService> persistence);

    // "window_dimensions" when it is an object of four numbers, else the older four keys (a size only
    // with both of its keys, a position likewise).
    WindowDimensions readWindowDimensions() const;

    // Whether the position lies on one of the displays, taken side by side from the origin in the
    // order given (their full sizes); false for no position.
    static bool isPositionOnScreen(const std::optional<QPointF>& position, const QList<QSizeF>& displays);
    // The same over the displays the system lists now.
    static bool isPositionOnScreen(const std::optional<QPointF>& position);

    // The preferred size, clamped to the display's work area and never below the minimum.
    static QSizeF defaultSize(QSizeF display);

    // Stores the geometry when the position is on a display; otherwise the previous value stays.
    // Throws when the preferences cannot be written.
    void saveWindowDimensionsIfOnScreen(QPointF position, QSizeF size);

    // Before the window first shows: its minimum size, then the saved size and position when the
    // position lies on a display, else the default size with the window centred by `centre` (whose
    // failure is ignored). A compositor that places windows itself (Wayland) keeps the size only.
    void setupInitialWindow(QWindow& window, const std::function<void()>& centre) const;

private:
    std::shared_ptr<PersistenceService> persistence_;
};
