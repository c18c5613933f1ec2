/*
 * Checks which colour seeds a theme and that a window's frame takes the brightness asked for. The
 * seed checks run anywhere, while the frame is checked through a property on an X server. For that
 * the outer test starts the server, runs this executable again with a filter that picks the
 * AppThemeOnServer test, and judges it by its exit code and output. An environment variable tells
 * the two runs apart.
 */
#include "core/theme/AppTheme.h"

#include "core/theme/WindowBrightness.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// The frame checks need a real X server: the outer test starts Xvfb and runs this executable again
// on it with the xcb platform; the inner tests run only there.
constexpr char childMarker[] = "VISTARO_X11_CHILD";

// Both conditions count: without the marker, an ordinary run on an xcb desktop would carry out the
// frame check on the user's own display.
bool onX11Child() {
    return qEnvironmentVariableIsSet(childMarker) && QGuiApplication::platformName() == u"xcb";
}

// The window's _GTK_THEME_VARIANT as another client of the server reads it.
QByteArray themeVariantOf(const QWindow& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_GTK_THEME_VARIANT";
    // The 1 asks for the atom only if it exists already. If no client has created it, the answer
    // is XCB_ATOM_NONE and the function returns an empty array.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    QByteArray value;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        // The 0 after the connection leaves the property in place, and the 64 counts units of four
        // bytes, so up to 256 bytes are read.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                                   nullptr);
        // The value points into the reply, so it has to be copied before the reply is freed.
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return value;
}

TEST(AppThemeTest, TheSeedIsTheChosenColourThenThePaletteThenTheDefault) {
    const QColor chosen = QColor::fromRgba(0xff112233);
    const DynamicPalette palette{QColor::fromRgba(0xff445566)};
    const struct {
        std::optional<QColor> primary;
        std::optional<DynamicPalette> palette;
        QRgb seed;
    } cases[] = {
        {chosen, palette, 0xff112233},
        {std::nullopt, palette, 0xff445566},
        {std::nullopt, std::nullopt, 0xff546e7a},
        {chosen, std::nullopt, 0xff112233},
    };
    // The seed must be the same in both brightnesses. With a chosen colour and a palette it is
    // 0xff112233, with the palette alone 0xff445566, and with neither 0xff546e7a.
    for (const auto& item : cases) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const AppTheme theme = buildAppTheme(brightness, item.primary, item.palette);
            EXPECT_EQ(theme.accent.rgba(), item.seed);
            EXPECT_EQ(theme.dark(), brightness == Brightness::dark);
        }
    }
}

TEST(AppThemeTest, FrameBrightnessIsLeftAloneWhereThePlatformDrawsNoFrame) {
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "runs without a window system";
    QWindow window;
    EXPECT_NO_THROW(setWindowBrightness(window, Brightness::dark));
    // waitFor rethrows what the task failed with, so the check covers the whole coroutine and not
    // just its start.
    EXPECT_NO_THROW(QCoro::waitFor(syncWindowBrightness(window)));
}

} // namespace

TEST(AppThemeTest, RunsTheFrameChecksOnARealServer) {
    if (qEnvironmentVariableIsSet(childMarker))
        GTEST_SKIP() << "inner run";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A display number that no other server holds.
    int display = 500 + int(QCoreApplication::applicationPid() % 400);
    // The process id spreads parallel runs over 500 to 899: id 1234 gives 534, and a lock file for
    // 534 moves the run on to 535.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    QProcess server;
    server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    // A started process does not accept clients yet; the socket file shows that the server has
    // come far enough for the inner run to connect.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 20000));

    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    environment.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
    // The X11 and D-Bus client libraries keep caches to the end; the shared suppressions cover them.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") +
                           sourcePath(QStringLiteral("tests/support/lsan.supp")));
    // libxkbcommon-x11 hands strndup strings that are not terminated within the given length, which
    // the strict string checks report as an overflow when the xcb platform starts.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("strict_string_checks=0"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AppThemeOnServer.*")});
    // Allows two minutes. If the test returns early here, the destructors of the QProcess objects
    // kill whatever still runs.
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QByteArray output = inner.readAll();
    server.terminate();
    server.waitForFinished();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, so the exit code alone would not show that the frame check
    // ran. Only a test that really passed is counted in this line.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(AppThemeOnServer, TheFrameTakesTheAskedBrightness) {
    if (!onX11Child())
        GTEST_SKIP() << "needs the X server of the outer test";
    QWindow window;
    // Creates the native window without showing it, so that there is a window on the server to
    // carry the property.
    window.create();
    setWindowBrightness(window, Brightness::dark);
    EXPECT_EQ(themeVariantOf(window), QByteArray("dark"));
    QCoro::waitFor(applyThemeBrightness(window, Brightness::light));
    EXPECT_EQ(themeVariantOf(window), QByteArray("light"));
    QCoro::waitFor(syncWindowBrightness(window));
    EXPECT_EQ(themeVariantOf(window), enumName(platformBrightness()).toLatin1());
}
