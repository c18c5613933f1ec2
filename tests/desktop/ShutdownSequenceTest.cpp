/*
 * Checks the order in which the program ends its work on exit, that a failing cleanup step does
 * not stop the later ones, and that a hanging announcement does not keep the window open. The fake
 * services note each call by name. The first test drives the sequence alone; the others go through
 * the exit object, which adds the window, the tray, the start-up and the announcement. The close
 * message is posted to the window, so the tests wait for it after the exit task has ended.
 */
#include "desktop/ShutdownSequence.h"

#include "FakeShutdownServices.h"
#include "channel/WindowMessage.h"
#include "core/async/Completion.h"
#include "desktop/AppExit.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The fake notes a step before it throws, so a failing step still stands in the expected list, and
// the steps after it show that the sequence went on. A partial cleanup ends after the local
// session and leaves the server, leases and records alone.
TEST(ShutdownSequence, EachModeRunsItsStepsInOrderAndAFailingStepIsNamed) {
    const struct {
        bool full;
        QString failing;
        QStringList expected;
        QStringList warnings;
    } cases[] = {
        {true,
         QString(),
         {"sessions-full", "local", "server", "leases", "progress", "records", "wakelock"},
         {}},
        {true,
         QStringLiteral("server"),
         {"sessions-full", "local", "server", "leases", "progress", "records", "wakelock"},
         {"HTTPS server cleanup failed (std::runtime_error)"}},
        {true,
         QStringLiteral("records"),
         {"sessions-full", "local", "server", "leases", "progress", "records", "wakelock"},
         {"Records persistence cleanup failed (std::runtime_error)"}},
        {true,
         QStringLiteral("local"),
         {"sessions-full", "local", "server", "leases", "progress", "records", "wakelock"},
         {"Local webcam session cleanup failed (std::runtime_error)"}},
        {false, QString(), {"sessions-partial", "local"}, {}},
    };
    for (const auto& test : cases) {
        // Created anew for each case, so that warnings of an earlier case are not counted.
        LoggerLines warnings("WebcamSession", QtWarningMsg);
        FakeShutdownServices services;
        services.failing = test.failing;
        ShutdownSequence sequence(services);
        awaitTask(sequence.shutdownCleanup(test.full));
        EXPECT_EQ(services.calls, test.expected) << test.failing.toStdString();
        EXPECT_EQ(warnings.lines(), test.warnings) << test.failing.toStdString();
    }
}

TEST(AppExit, QuitHidesStopsTheStartUpCleansUpAnnouncesAndDestroysTheWindowOnce) {
    FakeShutdownServices services;
    ShutdownSequence sequence(services);
    NotedWindow window;
    window.show();
    int trayRemovals = 0;
    // The start-up still under way stops before anything is cleaned up.
    const auto stopStartup = [&services]() -> QCoro::Task<void> {
        co_await after(1);
        services.calls.append(QStringLiteral("start-up stopped"));
    };
    AppExit exit({.window = &window,
                  .shutdown = sequence,
                  .removeTray = [&trayRemovals] { ++trayRemovals; },
                  .stopStartup = stopStartup});

    LoggerLines warnings("TrayHelper", QtWarningMsg);
    // Not awaited yet: the task runs by itself up to its first wait, so the flag and the hidden
    // window can be checked while the quit is still under way.
    QCoro::Task<void> first = exit.exitApp();
    EXPECT_TRUE(exit.exiting());
    EXPECT_FALSE(window.isVisible());
    // A second quit while the first runs does nothing.
    awaitTask(exit.exitApp());
    // The other way to quit must respect the same guard, or the steps would be noted twice.
    awaitTask(exit.terminateApp());
    awaitTask(std::move(first));
    ASSERT_TRUE(waitUntil([&window] { return window.closeMessages > 0; }));
    EXPECT_EQ(window.closeMessages, 1);
    EXPECT_EQ(trayRemovals, 1);
    EXPECT_EQ(services.calls, (QStringList{"start-up stopped", "sessions-full", "local", "server", "leases",
                                           "progress", "records", "wakelock", "announce"}));
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

TEST(AppExit, AHangingExitAnnouncementIsGivenUpAndTheWindowStillGoes) {
    FakeShutdownServices services;
    services.announcementHangs = true;
    ShutdownSequence sequence(services);
    NotedWindow window;
    // Without a tray callback or a start-up to stop, the exit must still run through.
    AppExit exit({.window = &window, .shutdown = sequence, .removeTray = {}});

    LoggerLines warnings("TrayHelper", QtWarningMsg);
    // The announcement is not released until later, so this wait ends only if the exit gives up on
    // it by itself.
    awaitTask(exit.terminateApp());
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].startsWith(QStringLiteral("Exit cleanup did not complete (")))
        << warnings.lines()[0].toStdString();
    EXPECT_TRUE(waitUntil([&window] { return window.closeMessages == 1; }));
    // Lets the coroutine still suspended in the services finish; the wait below keeps the locals
    // it uses alive until then.
    services.releaseAnnouncement.complete();
    EXPECT_TRUE(waitUntil([&services] { return services.announcementEnded; }));
}

} // namespace
