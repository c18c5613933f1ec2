#include "host/EngineWindow.h"

#include "channel/ChannelCall.h"
#include "channel/WindowMessage.h"
#include "host/probe/MediaProbe.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::unique_ptr<EngineWindow> createdWindow() {
    auto window = std::make_unique<EngineWindow>();
    EXPECT_TRUE(window->createWindow(QStringLiteral("Vistaro"), QPoint(10, 10), QSize(500, 600)));
    return window;
}

// The code a call ends with ("ok" on success).
QString callCode(EngineWindow& window, const QString& method) {
    const ChannelOutcome outcome = callChannel(window.runnerChannel(), method);
    return outcome.error ? outcome.error->code : QStringLiteral("ok");
}

class ClosePreventer : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

TEST(EngineWindow, IsCreatedHiddenWithItsRunnerChannel) {
    auto window = createdWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(window->handle(), nullptr);
    EXPECT_NE(window->engine(), nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Vistaro"));
    EXPECT_EQ(window->size(), QSize(500, 600));
    EXPECT_EQ(window->position(), QPoint(10, 10));
    EXPECT_EQ(window->runnerChannel().name(), QStringLiteral("vistaro/runner"));
    EXPECT_EQ(callCode(*window, QStringLiteral("centerWindow")), QStringLiteral("ok"));
}

TEST(EngineWindow, RootContentFillsTheWindow) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Root.qml"));
    QFile qml(file);
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQuick\nItem { width: 10; height: 10 }\n");
    qml.close();

    auto window = createdWindow();
    window->setSource(QUrl::fromLocalFile(file));
    ASSERT_NE(window->rootObject(), nullptr);
    EXPECT_EQ(window->rootObject()->size(), QSizeF(500, 600));
    window->show();
    window->resize(640, 480);
    EXPECT_TRUE(waitUntil([&] { return window->rootObject()->size() == QSizeF(640, 480); }));
}

TEST(EngineWindow, CloseMessageDestroysOnlyWithItsParameter) {
    struct Case {
        quintptr parameter;
        bool destroys;
    };
    const Case cases[] = {{0, false}, {0x801, false}, {0x8000, false}, {0x800, true}};
    for (const Case& c : cases) {
        auto window = createdWindow();
        QCoreApplication::postEvent(window.get(),
                                    new WindowMessage(WindowMessage::closeWindowMessage, c.parameter));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->isWindowDestroyed(), c.destroys) << c.parameter;
        EXPECT_EQ(window->handle() == nullptr, c.destroys) << c.parameter;
        // Once the window is gone, its native methods are no longer answered.
        EXPECT_EQ(callCode(*window, QStringLiteral("centerWindow")),
                  c.destroys ? QStringLiteral("notImplemented") : QStringLiteral("ok"))
            << c.parameter;
    }
}

TEST(EngineWindow, AcceptedCloseDestroysPreventedCloseDoesNot) {
    auto window = createdWindow();
    window->show();
    // Prevents closing the way an application does: it ignores the close event before the window sees it.
    ClosePreventer preventer;
    window->installEventFilter(&preventer);
    window->close();
    EXPECT_FALSE(window->isWindowDestroyed());
    EXPECT_NE(window->handle(), nullptr);

    window->removeEventFilter(&preventer);
    window->close();
    EXPECT_TRUE(window->isWindowDestroyed());
    EXPECT_EQ(window->handle(), nullptr);
}

// A photo check that is still running when the window goes: the window goes at once, the call ends
// unanswered ("channel-closed"), and the check's late result, once it comes, is dropped. The photo is
// a named pipe, so the check waits for bytes until the test writes them.
TEST(EngineWindow, ClosingNeverWaitsForARunningMediaProbe) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("held.jpg")));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    // Opening the pipe for writing without blocking succeeds only while the check has it open.
    const auto openWriter = [&] { return ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); };

    auto window = createdWindow();
    std::optional<ChannelOutcome> outcome;
    const QCborMap arguments{{QStringLiteral("path"), QFile::decodeName(pipe)},
                             {QStringLiteral("kind"), QStringLiteral("jpeg")}};
    const QString method = QStringLiteral("probeRecordMedia");
    [](MethodChannel& channel, QString name, QCborMap given,
       std::optional<ChannelOutcome>& out) -> QCoro::Task<void> {
        ChannelOutcome ended;
        try {
            ended.result = co_await channel.invokeMethod(name, given);
        } catch (const PlatformException& error) {
            ended.error = error;
        }
        out = ended;
    }(window->runnerChannel(), method, arguments, outcome);

    int writer = -1;
    ASSERT_TRUE(waitUntil([&] { return (writer = openWriter()) >= 0; }, 30000)) << "the check never started";

    // Should closing wait for the check, the check would wait for the test: a bounded watchdog ends
    // the check then, so that the test fails instead of hanging.
    std::atomic<bool> closed{false};
    std::atomic<bool> watchdogFired{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!closed) {
            watchdogFired = true;
            ::close(writer);
        }
    });
    QCoreApplication::postEvent(window.get(), new WindowMessage(WindowMessage::closeWindowMessage,
                                                                WindowMessage::closeWindowParameter));
    QCoreApplication::processEvents();
    closed = true;
    const bool destroyedWhileChecking = !watchdogFired && window->isWindowDestroyed();
    watchdog.join();
    EXPECT_TRUE(destroyedWhileChecking) << "closing waited for the running check";

    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, QStringLiteral("channel-closed"));

    // The check still runs: the program would wait for it only as it ends. Given what is no photo, the
    // check ends, and its result finds no window to answer.
    EXPECT_FALSE(MediaProbe::waitForWorkers(std::chrono::milliseconds(0)));
    if (!watchdogFired) {
        ASSERT_EQ(::write(writer, "not a photo", 11), 11);
        ::close(writer);
    }
    EXPECT_TRUE(MediaProbe::waitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome->error->code, QStringLiteral("channel-closed"));
}
