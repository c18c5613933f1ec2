#include "desktop/ShutdownSequence.h"

#include "channel/WindowMessage.h"
#include "core/async/Completion.h"
#include "desktop/AppExit.h"
#include "desktop/ShutdownServices.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QCoro::Task<void> after(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Records each service's call in order; a named one may fail or hang.
class FakeServices : public ShutdownServices {
public:
    QStringList calls;
    QString failing;
    bool announcementHangs = false;
    // Lets a hanging announcement end, so that nothing is left waiting when the test ends.
    Completion releaseAnnouncement;
    bool announcementEnded = false;

    QCoro::Task<void> endSessions(bool full) override {
        co_await step(full ? QStringLiteral("sessions-full") : QStringLiteral("sessions-partial"));
    }
    QCoro::Task<void> stopServer() override { co_await step(QStringLiteral("server")); }
    QCoro::Task<void> expireAllTransferLeases() override { co_await step(QStringLiteral("leases")); }
    void clearTransferProgress() override { calls.append(QStringLiteral("progress")); }
    QCoro::Task<void> flushRecords() override { co_await step(QStringLiteral("records")); }
    QCoro::Task<void> releaseWakeLock() override { co_await step(QStringLiteral("wakelock")); }
    QCoro::Task<void> sendExitAnnouncement() override {
        calls.append(QStringLiteral("announce"));
        if (announcementHangs)
            co_await releaseAnnouncement.wait();
        announcementEnded = true;
    }

private:
    QCoro::Task<void> step(QString name) {
        // Each step really waits, so that the order is the order of completion too.
        co_await after(1);
        calls.append(name);
        if (name == failing)
            throw std::runtime_error("step failed");
    }
};

// A window that notes the close message the quit sequence posts to it.
class NotedWindow : public QWindow {
public:
    int closeMessages = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == WindowMessage::closeWindowMessage &&
            static_cast<WindowMessage*>(event)->parameter == WindowMessage::closeWindowParameter) {
            ++closeMessages;
            return true;
        }
        return QWindow::event(event);
    }
};

TEST(ShutdownSequence, EachModeRunsItsStepsInOrderAndAFailingStepIsNamed) {
    const struct {
        bool full;
        QString failing;
        QStringList expected;
        QStringList warnings;
    } cases[] = {
        {true, QString(), {"sessions-full", "server", "leases", "progress", "records", "wakelock"}, {}},
        {true,
         QStringLiteral("server"),
         {"sessions-full", "server", "leases", "progress", "records", "wakelock"},
         {"HTTPS server cleanup failed (std::runtime_error)"}},
        {true,
         QStringLiteral("records"),
         {"sessions-full", "server", "leases", "progress", "records", "wakelock"},
         {"Records persistence cleanup failed (std::runtime_error)"}},
        {false, QString(), {"sessions-partial"}, {}},
    };
    for (const auto& test : cases) {
        LoggerLines warnings("WebcamSession", QtWarningMsg);
        FakeServices services;
        services.failing = test.failing;
        ShutdownSequence sequence(services);
        awaitTask(sequence.shutdownCleanup(test.full));
        EXPECT_EQ(services.calls, test.expected) << test.failing.toStdString();
        EXPECT_EQ(warnings.lines(), test.warnings) << test.failing.toStdString();
    }
}

TEST(AppExit, QuitHidesCleansUpAnnouncesAndDestroysTheWindowOnce) {
    FakeServices services;
    ShutdownSequence sequence(services);
    NotedWindow window;
    window.show();
    int trayRemovals = 0;
    AppExit exit(
        {.window = &window, .shutdown = sequence, .removeTray = [&trayRemovals] { ++trayRemovals; }});

    LoggerLines warnings("TrayHelper", QtWarningMsg);
    QCoro::Task<void> first = exit.exitApp();
    EXPECT_TRUE(exit.exiting());
    EXPECT_FALSE(window.isVisible());
    // A second quit while the first runs does nothing.
    awaitTask(exit.exitApp());
    awaitTask(exit.terminateApp());
    awaitTask(std::move(first));
    ASSERT_TRUE(waitUntil([&window] { return window.closeMessages > 0; }));
    EXPECT_EQ(window.closeMessages, 1);
    EXPECT_EQ(trayRemovals, 1);
    EXPECT_EQ(services.calls, (QStringList{"sessions-full", "server", "leases", "progress", "records",
                                           "wakelock", "announce"}));
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join(u'\n').toStdString();
}

TEST(AppExit, AHangingExitAnnouncementIsGivenUpAndTheWindowStillGoes) {
    FakeServices services;
    services.announcementHangs = true;
    ShutdownSequence sequence(services);
    NotedWindow window;
    AppExit exit({.window = &window, .shutdown = sequence, .removeTray = {}});

    LoggerLines warnings("TrayHelper", QtWarningMsg);
    awaitTask(exit.terminateApp());
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].startsWith(QStringLiteral("Exit cleanup did not complete (")))
        << warnings.lines()[0].toStdString();
    EXPECT_TRUE(waitUntil([&window] { return window.closeMessages == 1; }));
    services.releaseAnnouncement.complete();
    EXPECT_TRUE(waitUntil([&services] { return services.announcementEnded; }));
}

} // namespace
