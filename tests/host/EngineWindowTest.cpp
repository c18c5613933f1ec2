#include "host/EngineWindow.h"

#include "channel/ChannelCall.h"
#include "channel/WindowMessage.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
