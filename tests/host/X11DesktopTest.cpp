#include "host/X11Desktop.h"

#include "host/EngineWindow.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

// The window-stack checks need a real X server. The outer test starts Xvfb and runs this executable
// again on it with the xcb platform; the inner tests run only there.

namespace {

bool call(EngineWindow& window, const QString& method) {
    return awaitTask(window.runnerChannel().invokeMethod(method)).toBool();
}

// A window of another client of the X server: its own connection, no process id unless given one.
class ForeignWindow {
public:
    explicit ForeignWindow(bool overrideRedirect = false) {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        id_ = xcb_generate_id(connection_);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                          values);
    }
    ~ForeignWindow() { xcb_disconnect(connection_); }

    void setProcessId(quint32 pid) {
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
    }
    void map() { sync(xcb_map_window_checked(connection_, id_)); }
    void unmap() { sync(xcb_unmap_window_checked(connection_, id_)); }

private:
    void sync(xcb_void_cookie_t cookie) { std::free(xcb_request_check(connection_, cookie)); }

    xcb_connection_t* connection_;
    xcb_window_t id_;
};

// The inner tests draw the window's content without GL: on Xvfb, GL is Mesa's software rasteriser,
// whose one-time allocations are held only by the driver's own data, and Qt unloads the driver at
// exit before the leak check runs, so they show as leaks that no longer have a library to name. What
// the tests check lives in the X server's window stack, not in how the content is drawn.
class X11DesktopOnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (onXvfbChild())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
};

} // namespace

TEST(X11Desktop, RunsTheWindowStackChecksOnARealServer) {
    if (isXvfbChild())
        GTEST_SKIP() << "inner run";
    const std::optional<XvfbRun> run = rerunOnXvfb(QStringLiteral("X11DesktopOnServer.*"));
    if (!run)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    EXPECT_TRUE(run->output.contains("[  PASSED  ] 3 tests")) << run->output.toStdString();
}

TEST_F(X11DesktopOnServer, WindowCarriesItsClassName) {
    if (!onXvfbChild())
        GTEST_SKIP() << "needs the X server of the outer test";
    EngineWindow window;
    ASSERT_TRUE(window.createWindow(QStringLiteral("Vistaro"), QPoint(10, 10), QSize(500, 600)));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto cookie = xcb_get_property(connection, 0, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                                         XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    ASSERT_NE(reply, nullptr);
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    xcb_disconnect(connection);
    // The instance is the program's file name, the class the window class name.
    EXPECT_EQ(value, QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit() + '\0' +
                         EngineWindow::windowClassName + '\0');
}

TEST_F(X11DesktopOnServer, OnTopFollowsTheWindowsAbove) {
    if (!onXvfbChild())
        GTEST_SKIP() << "needs the X server of the outer test";
    EngineWindow window;
    ASSERT_TRUE(window.createWindow(QStringLiteral("Vistaro"), QPoint(10, 10), QSize(500, 600)));
    EXPECT_FALSE(call(window, QStringLiteral("isAppWindowOnTop"))) << "hidden";

    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    EXPECT_TRUE(call(window, QStringLiteral("isAppWindowOnTop"))) << "alone";

    ForeignWindow tooltip(true);
    tooltip.map();
    EXPECT_TRUE(call(window, QStringLiteral("isAppWindowOnTop"))) << "a tool window above";

    ForeignWindow other;
    other.map();
    EXPECT_FALSE(call(window, QStringLiteral("isAppWindowOnTop"))) << "another program's window above";
    other.unmap();
    EXPECT_TRUE(call(window, QStringLiteral("isAppWindowOnTop"))) << "that window hidden again";

    ForeignWindow sibling;
    sibling.setProcessId(quint32(QCoreApplication::applicationPid()));
    sibling.map();
    EXPECT_TRUE(call(window, QStringLiteral("isAppWindowOnTop"))) << "a window of this process above";

    window.hide();
    EXPECT_FALSE(call(window, QStringLiteral("isAppWindowOnTop"))) << "hidden again";
}

TEST_F(X11DesktopOnServer, CenterWindowMovesIntoTheMiddle) {
    if (!onXvfbChild())
        GTEST_SKIP() << "needs the X server of the outer test";
    EngineWindow window;
    ASSERT_TRUE(window.createWindow(QStringLiteral("Vistaro"), QPoint(10, 10), QSize(500, 600)));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    EXPECT_TRUE(call(window, QStringLiteral("centerWindow")));
    // 1280 x 1024 without a window manager: no frame, the whole screen is the work area.
    EXPECT_TRUE(waitUntil([&] { return window.framePosition() == QPoint(390, 212); }))
        << window.framePosition().x() << "," << window.framePosition().y();
}
