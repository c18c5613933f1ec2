// The tray icon with its real menu and the real quit sequence.
#include "desktop/TrayIcon.h"

#include "FakeShutdownServices.h"
#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "channel/MethodChannel.h"
#include "desktop/AppExit.h"
#include "desktop/ShutdownSequence.h"
#include "desktop/X11TrayIcon.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Quit in the menu runs the whole quit sequence inside the menu's own event when nothing is left to
// end or write. The menu, which goes on handling that event once the entry has run, must still be
// there; it and the icon go once the event has returned, and the window is told to close.
TEST(TrayIcon, QuitInTheMenuLeavesTheMenuUntilItsEventHasReturned) {
    const TestIdentity identity = TestIdentity::make();
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    TestSessionEngine sessions(favorites, identity.certificate, identity.key);
    MethodChannel runner(QStringLiteral("Runner"));
    FakeShutdownServices services;
    services.immediate = true;
    ShutdownSequence sequence(services);
    NotedWindow window;
    window.show();
    std::unique_ptr<TrayIcon> tray;
    AppExit exit(
        {.window = QPointer<QWindow>(&window), .shutdown = sequence, .removeTray = [&] { tray->destroy(); }});
    tray = std::make_unique<TrayIcon>(TrayIcon::Dependencies{
        .window = QPointer<QWindow>(&window), .runner = runner, .sessions = sessions.engine, .exit = exit});
    tray->initTray();
    // No panel watches for StatusNotifier items here: the icon waits for an X11 tray, its menu ready.
    const QPointer<X11TrayIcon> icon = qobject_cast<X11TrayIcon*>(tray->presence());
    ASSERT_TRUE(icon);
    const QPointer<TrayPopupMenu> menu = &icon->menu();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.data()));

    bool inTheMenusEvent = false;
    bool goneDuringIt = false;
    QObject::connect(menu, &QObject::destroyed, [&] { goneDuringIt = goneDuringIt || inTheMenusEvent; });
    // Quit is the last entry: Up from none reaches it. Return goes to the menu as its own event.
    QTest::keyClick(menu.data(), Qt::Key_Up);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    inTheMenusEvent = true;
    QCoreApplication::sendEvent(menu.data(), &enter);
    inTheMenusEvent = false;

    EXPECT_FALSE(goneDuringIt) << "the menu was freed inside its own event";
    EXPECT_TRUE(exit.exiting());
    EXPECT_FALSE(tray->presence());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window.closeMessages == 1; }, 10000));
    EXPECT_FALSE(window.isVisible());
    // What the program's event loop does once the event has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);
    EXPECT_FALSE(icon);
    EXPECT_TRUE(services.calls.contains(QStringLiteral("announce")))
        << services.calls.join(u' ').toStdString();
}

} // namespace
