/*
 * Restores the main window's size and position at the start and saves them later through the
 * preferences. Reading prefers one JSON text and falls back to four older separate keys. A
 * position counts only if it lies within an area worked out from the displays' sizes; the same
 * test guards saving and restoring. setupInitialWindow() ties this together: it picks a size, then
 * sets the saved position or has the caller centre the window, except on Wayland, where only the
 * size is applied.
 */
#include "desktop/WindowDimensionsService.h"

#include "core/Loggers.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

// All or nothing: a missing text, one that is not a JSON object, or one of the four values missing
// or not a number gives none, which sends the reader to the older keys.
std::optional<WindowDimensions> fromJson(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char* key : {"x", "y", "width", "height"}) {
        if (!object.value(QLatin1StringView(key)).isDouble())
            return std::nullopt;
    }
    return WindowDimensions{QSizeF(object.value(QLatin1StringView("width")).toDouble(),
                                   object.value(QLatin1StringView("height")).toDouble()),
                            QPointF(object.value(QLatin1StringView("x")).toDouble(),
                                    object.value(QLatin1StringView("y")).toDouble())};
}

// A number of the older keys: stored as a whole number or as a text of one.
std::optional<double> legacyNumber(const PreferencesStore& preferences, const QString& key) {
    if (const std::optional<qint64> whole = preferences.getInt(key))
        return double(*whole);
    if (const std::optional<QString> text = preferences.getString(key)) {
        bool ok = false;
        const double value = text->toDouble(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// Only the sizes are kept, without the displays' places on the desktop.
QList<QSizeF> displaySizes() {
    QList<QSizeF> sizes;
    for (const QScreen* screen : QGuiApplication::screens())
        sizes.append(QSizeF(screen->geometry().size()));
    return sizes;
}

} // namespace

WindowDimensionsService::WindowDimensionsService(std::shared_ptr<PersistenceService> persistence)
    : persistence_(std::move(persistence)) {}

WindowDimensions WindowDimensionsService::readWindowDimensions() const {
    const PreferencesStore& preferences = persistence_->preferences();
    if (std::optional<WindowDimensions> stored =
            fromJson(preferences.getString(PreferenceKeys::windowDimensions)))
        return *stored;
    // Size and position are independent here, but each needs both of its numbers: a width without
    // a height is dropped while a complete position still counts.
    WindowDimensions legacy;
    const std::optional<double> width = legacyNumber(preferences, PreferenceKeys::legacyWindowWidth);
    const std::optional<double> height = legacyNumber(preferences, PreferenceKeys::legacyWindowHeight);
    if (width && height)
        legacy.size = QSizeF(*width, *height);
    const std::optional<double> x = legacyNumber(preferences, PreferenceKeys::legacyWindowPosX);
    const std::optional<double> y = legacyNumber(preferences, PreferenceKeys::legacyWindowPosY);
    if (x && y)
        legacy.position = QPointF(*x, *y);
    return legacy;
}

bool WindowDimensionsService::isPositionOnScreen(const std::optional<QPointF>& position,
                                                 const QList<QSizeF>& displays) {
    if (!position)
        return false;
    // The displays side by side: widths add up; the height grows so that one display gives its own
    // height and equal displays give their sum.
    double coveredWidth = 0;
    double coveredHeight = 0;
    double increment = 0;
    // Two displays of 1920 by 1080 cover 3840 by 2160: the first sets the increment to 1080 and
    // the second, being no higher, adds it again. With no displays the area is empty and no
    // position is on screen.
    for (const QSizeF& display : displays) {
        coveredWidth += display.width();
        if (display.height() > increment)
            increment = display.height() - increment;
        coveredHeight += increment;
    }
    // The near edges belong to the area and the far ones do not: with a covered width of 3840, x =
    // 3839 is inside and 3840 is outside.
    return position->x() >= 0 && position->x() < coveredWidth && position->y() >= 0 &&
           position->y() < coveredHeight;
}

bool WindowDimensionsService::isPositionOnScreen(const std::optional<QPointF>& position) {
    return isPositionOnScreen(position, displaySizes());
}

// The minimum is applied last and so wins over the display. If 900 were preferred and 400 the
// minimum, a display 800 wide would give 800 and one 300 wide would give 400.
QSizeF WindowDimensionsService::defaultSize(QSizeF display) {
    return QSizeF(std::max(minimumSize.width(), std::min(preferredSize.width(), display.width())),
                  std::max(minimumSize.height(), std::min(preferredSize.height(), display.height())));
}

void WindowDimensionsService::saveWindowDimensionsIfOnScreen(QPointF position, QSizeF size) {
    // An off-screen position writes nothing, so the last good size and position stay stored
    // together.
    if (!isPositionOnScreen(position))
        return;
    // fromJson() needs all four names as numbers, so a name changed here must change there too.
    const QJsonObject object{{QStringLiteral("x"), position.x()},
                             {QStringLiteral("y"), position.y()},
                             {QStringLiteral("width"), size.width()},
                             {QStringLiteral("height"), size.height()}};
    persistence_->preferences().setString(
        PreferenceKeys::windowDimensions,
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void WindowDimensionsService::setupInitialWindow(QWindow& window, const std::function<void()>& centre) const {
    window.setMinimumSize(minimumSize.toSize());
    // The preferred size stands in for the display when there is no primary screen; an empty
    // available area falls back to the screen's full size.
    QSizeF display = preferredSize;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        display = QSizeF(primary->availableGeometry().size());
        if (display.isEmpty())
            display = QSizeF(primary->size());
    }
    const WindowDimensions saved = readWindowDimensions();
    const bool onScreen = isPositionOnScreen(saved.position);
    // The saved size is used only together with an on-screen position; otherwise the default size
    // applies, even if a size was saved.
    const QSizeF size = onScreen && saved.size ? *saved.size : defaultSize(display);
    window.resize(size.toSize().expandedTo(minimumSize.toSize()));
    // The prefix also matches platform names such as "wayland-egl".
    if (QGuiApplication::platformName().startsWith(u"wayland")) {
        qCInfo(logWindowWatcher) << "The compositor places the window; only its size is restored";
        return;
    }
    if (onScreen) {
        // onScreen is true only for a position that is set, so it can be dereferenced here.
        window.setPosition(saved.position->toPoint());
        return;
    }
    try {
        // An empty function throws std::bad_function_call, which is caught and logged like other
        // failures; the window then opens without having been centred.
        centre();
    } catch (const std::exception& error) {
        qCDebug(logWindowWatcher) << "Centring the window failed:" << error.what();
    }
}
