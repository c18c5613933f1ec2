// The tray icon with its real menu and the real quit sequence.
#include "desktop/TrayIcon.h"

#include "FakeShutdownServices.h"
#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "channel/MethodChannel.h"
#include "desktop/AppExit.h"
#include "desktop/ShutdownSequence.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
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
    const QPointer<QMenu> menu = tray->menu();
    const QPointer<QSystemTrayIcon> icon = tray->icon();
    ASSERT_TRUE(menu && icon);
    QAction* quit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == u"Quit")
            quit = action;
    ASSERT_TRUE(quit);

    bool inTheMenusEvent = false;
    bool goneDuringIt = false;
    QObject::connect(menu, &QObject::destroyed, [&] { goneDuringIt = goneDuringIt || inTheMenusEvent; });
    inTheMenusEvent = true;
    quit->trigger();
    inTheMenusEvent = false;

    EXPECT_FALSE(goneDuringIt) << "the menu was freed inside its own event";
    EXPECT_TRUE(exit.exiting());
    EXPECT_FALSE(tray->menu());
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

// The tray's menu is a widget: this test needs the widgets' application object.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
