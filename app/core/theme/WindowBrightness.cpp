/*
 * Settles which brightness applies and writes it to a window's frame over XCB. Questions about the
 * platform go to the shared PlatformBrightness; both coroutines call setWindowBrightness() and
 * finish without suspending, but one passes its exception on and the other logs it.
 */
#include "core/theme/WindowBrightness.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/theme/PlatformBrightness.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Waits for the server's answer. The 0 asks it to create an atom that does not exist yet. XCB
// allocates the reply with malloc, hence std::free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        throw WindowBrightnessError(std::string("The X server did not name the atom ") + name);
    return reply->atom;
}

} // namespace

void setDesktopColorScheme(std::optional<Brightness> scheme) {
    PlatformBrightness::instance().setDesktopColorScheme(scheme);
}

Brightness platformBrightness() {
    return PlatformBrightness::instance().current();
}

Brightness brightnessOf(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        // Leaves the switch to reach the platform's brightness below.
        break;
    }
    return platformBrightness();
}

void setWindowBrightness(QWindow& window, Brightness brightness) {
    // The offscreen platform also answers to the X11 interface, without a connection of its own.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The platform name is tested as well as the interface, since the interface alone does not
    // prove a real X11 connection.
    if (QGuiApplication::platformName() != u"xcb" || !x11 || !x11->connection()) {
        qCDebug(logWindowWatcher) << "No window frame brightness on the platform"
                                  << QGuiApplication::platformName();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // The property's text is the enum's name, so renaming an entry in EnumNames<Brightness> would
    // change what window managers read.
    const QByteArray variant = enumName(brightness).toLatin1();
    // The 8 is the bits per item, which makes the length a count of bytes: 4 for "dark". The
    // checked form keeps an error for the request below instead of sending it to the event queue.
    const xcb_void_cookie_t cookie = xcb_change_property_checked(
        connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
        internAtom(connection, "_GTK_THEME_VARIANT"), internAtom(connection, "UTF8_STRING"), 8,
        uint32_t(variant.size()), variant.constData());
    // Blocks until the server has dealt with the request; a null result means it was accepted.
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        error)
        throw WindowBrightnessError("The X server refused the frame brightness (X error " +
                                    std::to_string(error->error_code) + ")");
}

QCoro::Task<void> applyThemeBrightness(QWindow& window, Brightness brightness) {
    // An exception is kept in the task and thrown again where the task is awaited.
    setWindowBrightness(window, brightness);
    co_return;
}

QCoro::Task<void> syncWindowBrightness(QWindow& window) {
    try {
        // Exceptions end here, so a refused frame colour does not stop the awaiting caller.
        setWindowBrightness(window, platformBrightness());
    } catch (const std::exception& error) {
        qCWarning(logWindowWatcher).noquote() << withError(
            QStringLiteral("Failed to update window brightness"), QString::fromUtf8(error.what()));
    }
    co_return;
}
