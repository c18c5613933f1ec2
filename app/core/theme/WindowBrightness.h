#pragma once

#include "core/ThemeMode.h"
#include "core/theme/Brightness.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

class QWindow;

// Thrown when the window system refuses the frame's brightness.
class WindowBrightnessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's current brightness (PlatformBrightness): the colour scheme the desktop states (see
// setDesktopColorScheme), else dark when the palette's window colour is darker than its text colour.
Brightness platformBrightness();
// The colour scheme the desktop states (its portal's setting), at start-up and whenever it changes;
// nothing leaves it to the palette.
void setDesktopColorScheme(std::optional<Brightness> scheme);

// The brightness a theme mode asks for; system follows the platform's.
Brightness brightnessOf(ThemeMode mode);

// Asks the window manager for a light or dark frame around the window. On X11 this is the
// window's _GTK_THEME_VARIANT property, which the common window managers follow; other platforms
// draw no frame of ours and are left alone. Throws WindowBrightnessError when X11 refuses it.
void setWindowBrightness(QWindow& window, Brightness brightness);

// Gives the window's frame the theme's brightness.
QCoro::Task<void> applyThemeBrightness(QWindow& window, Brightness brightness);

// Gives the window's frame the platform's current brightness; a failure is logged on
// "WindowWatcher" as "Failed to update window brightness".
QCoro::Task<void> syncWindowBrightness(QWindow& window);
