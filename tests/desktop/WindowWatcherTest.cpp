#include "desktop/WindowWatcher.h"

#include "FakeShutdownServices.h"
#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "core/SettingsNotifier.h"
#include "core/theme/WindowBrightness.h"
#include "desktop/AppExit.h"
#include "desktop/ShutdownSequence.h"
#include "desktop/WindowDimensionsService.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The watcher over a real window, real preferences in a temporary folder and a quit sequence over
// fake services.
class WindowWatcherTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<PersistenceService> persistence = std::make_shared<PersistenceService>(
        PreferencesStore::open(folder.filePath(QStringLiteral("preferences.json"))), QString(), QString(),
        LocaleControl{});
    SettingsNotifier settings{*persistence};
    FakeShutdownServices services;
    ShutdownSequence sequence{services};
    NotedWindow window;
    AppExit exit{{.window = &window, .shutdown = sequence, .removeTray = {}}};
    WindowWatcher watcher{{.window = &window,
                           .dimensions = std::make_shared<WindowDimensionsService>(persistence),
                           .settings = settings,
                           .exit = exit}};

    std::optional<QString> saved() const {
        return persistence->preferences().getString(PreferenceKeys::windowDimensions);
    }

    void moveTo(QPoint position) {
        const QPoint old = window.position();
        window.setPosition(position);
        // The offscreen platform does not always report a move of a hidden window: report it as the
        // window system would.
        QMoveEvent event(position, old);
        QCoreApplication::sendEvent(&window, &event);
    }
};

TEST_F(WindowWatcherTest, ManyMovesAreSavedOnceAfterTheLastOne) {
    window.resize(700, 600);
    for (int step = 0; step < 20; ++step)
        moveTo(QPoint(100 + step, 50));
    EXPECT_TRUE(watcher.savePending());
    EXPECT_FALSE(saved());
    ASSERT_TRUE(waitUntil([this] { return saved().has_value(); }, 20000));
    EXPECT_FALSE(watcher.savePending());
    EXPECT_EQ(*saved(), QStringLiteral(R"({"height":600,"width":700,"x":119,"y":50})"));

    // A move off every display keeps the last saved geometry.
    moveTo(QPoint(-900, 50));
    ASSERT_TRUE(waitUntil([this] { return !watcher.savePending(); }, 20000));
    EXPECT_EQ(*saved(), QStringLiteral(R"({"height":600,"width":700,"x":119,"y":50})"));
}

TEST_F(WindowWatcherTest, ClosingGoesToTheTrayOrQuitsAsSet) {
    window.resize(640, 560);
    window.show();
    moveTo(QPoint(30, 40));

    QCloseEvent toTray;
    QCoreApplication::sendEvent(&window, &toTray);
    EXPECT_FALSE(toTray.isAccepted());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(watcher.closing());
    // Saved at once, not after the debounce.
    EXPECT_EQ(saved(), QStringLiteral(R"({"height":560,"width":640,"x":30,"y":40})"));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_FALSE(exit.exiting());

    window.show();
    settings.setCloseToTray(false);
    QCloseEvent quit;
    QCoreApplication::sendEvent(&window, &quit);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(watcher.closing());
    EXPECT_TRUE(exit.exiting());
    ASSERT_TRUE(waitUntil([this] { return window.closeMessages == 1; }, 20000));
    EXPECT_EQ(services.calls, (QStringList{"sessions-full", "local", "server", "leases", "progress",
                                           "records", "wakelock", "announce"}));
}

// The frame checks need a real X server: they run again on a private Xvfb.
TEST_F(WindowWatcherTest, RunsTheFrameChecksOnARealServer) {
    if (isXvfbChild())
        GTEST_SKIP() << "inner run";
    const std::optional<XvfbRun> run = rerunOnXvfb(QStringLiteral("WindowWatcherOnServer.*"));
    if (!run)
        GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    EXPECT_TRUE(run->output.contains("[  PASSED  ] 1 test")) << run->output.toStdString();
}

class WindowWatcherOnServer : public WindowWatcherTest {
protected:
    void TearDown() override { setDesktopColorScheme(std::nullopt); }
};

// The desktop turning dark or light while the program runs reaches the frame of a window whose theme
// follows the system, and no other.
TEST_F(WindowWatcherOnServer, TheFrameFollowsTheDesktopOnlyWhileTheThemeFollowsTheSystem) {
    if (!onXvfbChild())
        GTEST_SKIP() << "needs the X server of the outer test";
    window.create();
    settings.setThemeMode(ThemeMode::system);
    setDesktopColorScheme(Brightness::light);
    setDesktopColorScheme(Brightness::dark);
    EXPECT_EQ(windowThemeVariant(window), QByteArray("dark"));
    setDesktopColorScheme(Brightness::light);
    EXPECT_EQ(windowThemeVariant(window), QByteArray("light"));

    settings.setThemeMode(ThemeMode::light);
    setDesktopColorScheme(Brightness::dark);
    EXPECT_EQ(windowThemeVariant(window), QByteArray("light"));
}

} // namespace
