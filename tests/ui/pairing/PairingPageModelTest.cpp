#include "ui/pairing/PairingPageModel.h"

#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

FavoriteDevice asking() {
    FavoriteDevice device;
    device.id = QStringLiteral("a").repeated(32);
    device.fingerprint = QStringLiteral("f").repeated(40);
    device.ip = QStringLiteral("192.168.0.20");
    device.port = 41291;
    device.alias = QStringLiteral("Laptop");
    device.deviceType = DeviceType::mac;
    device.pairId = QStringLiteral("b").repeated(32);
    return device;
}

// The page's model over a real paired-device list (kept in memory, able to fail its writes) and the
// screen side of pairing, with requests opened as the host opens them.
class PairingPageModelTest : public ::testing::Test {
protected:
    std::shared_ptr<PairingRequest> openRequest(std::chrono::milliseconds limit = 300s) {
        auto request = std::make_shared<PairingRequest>(asking(), limit);
        screen.openRequestPage(request);
        return request;
    }

    QStringList stored;
    bool failWrites = false;
    FavoriteDevicesNotifier favorites{FavoriteDevicesStorage{[this] { return std::optional(stored); },
                                                             [this](const QStringList& texts) {
                                                                 if (failWrites)
                                                                     throw std::runtime_error("disk full");
                                                                 stored = texts;
                                                             }}};
    PairingScreen screen;
    PairingPageModel model{screen, favorites};
    QSignalSpy messages{&model, &PairingPageModel::messageShown};
};

TEST_F(PairingPageModelTest, ApproveStoresTheUsersChoicesAnswersAndCloses) {
    QSignalSpy opened(&model, &PairingPageModel::pageOpened);
    const auto request = openRequest();
    ASSERT_TRUE(model.requestOpen());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(model.pendingDevice().value(QStringLiteral("name")).toString(), QStringLiteral("Laptop"));

    QVariantMap edited = model.pendingDevice();
    edited[QStringLiteral("editedAlias")] = QStringLiteral("Study");
    edited[QStringLiteral("allowRecordVideo")] = false;
    edited[QStringLiteral("hideDevice")] = true;
    // Who the device is and where it is are not the page's to change.
    edited[QStringLiteral("ip")] = QStringLiteral("10.0.0.1");
    edited[QStringLiteral("id")] = QStringLiteral("c").repeated(32);
    EXPECT_TRUE(model.approve(edited));

    FavoriteDevice expected = asking();
    expected.editedAlias = QStringLiteral("Study");
    expected.allowRecordVideo = false;
    expected.hideDevice = true;
    EXPECT_EQ(favorites.state(), QList<FavoriteDevice>{expected});
    EXPECT_EQ(request->result(), true);
    EXPECT_FALSE(model.requestOpen());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toBool(), false);
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("Paired with \u2068Study\u2069"));

    // Leaving afterwards changes nothing.
    model.leave();
    EXPECT_EQ(request->result(), true);
}

TEST_F(PairingPageModelTest, AfterTheTimeLimitThePageCanNoLongerApproveOrStore) {
    const auto request = openRequest(50ms);
    ASSERT_TRUE(waitUntil([&] { return !request->isOpen(); }));
    ASSERT_TRUE(model.requestOpen()) << "the page does not close itself";

    EXPECT_FALSE(model.approve(model.pendingDevice()));

    EXPECT_TRUE(favorites.state().isEmpty());
    EXPECT_EQ(request->result(), false);
    EXPECT_FALSE(model.requestOpen());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(PairingPageModelTest, DeclineAndLeavingRefuseAndStoreNothing) {
    for (const bool viaDecline : {true, false}) {
        const auto request = openRequest();
        viaDecline ? model.decline() : model.leave();
        EXPECT_EQ(request->result(), false);
        EXPECT_FALSE(model.requestOpen());
        // Answering again (a late Approve) is refused too.
        EXPECT_FALSE(model.approve(model.pendingDevice()));
    }
    EXPECT_TRUE(favorites.state().isEmpty());
}

TEST_F(PairingPageModelTest, ARequestWhoseSenderHungUpClosesItsPageAndStoresNothing) {
    const auto request = openRequest();
    const QVariantMap shown = model.pendingDevice();
    ASSERT_TRUE(model.requestOpen());
    EXPECT_TRUE(request->withdraw());
    EXPECT_FALSE(model.requestOpen());
    // An Approve still on its way from the stale page does nothing.
    EXPECT_FALSE(model.approve(shown));
    EXPECT_TRUE(favorites.state().isEmpty());
    EXPECT_EQ(request->result(), false);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(PairingPageModelTest, AFailedStoreKeepsThePageOpenAndUnanswered) {
    const auto request = openRequest();
    failWrites = true;
    EXPECT_FALSE(model.approve(model.pendingDevice()));
    EXPECT_TRUE(request->isOpen());
    EXPECT_TRUE(model.requestOpen());
    model.leave();
    EXPECT_EQ(request->result(), false);
}

TEST_F(PairingPageModelTest, ANewRequestReplacesAPageLeftOpen) {
    const auto first = openRequest(50ms);
    ASSERT_TRUE(waitUntil([&] { return !first->isOpen(); }));
    const auto second = openRequest();
    EXPECT_TRUE(model.approve(model.pendingDevice()));
    EXPECT_EQ(second->result(), true);
    EXPECT_EQ(first->result(), false);
}

// The overlay as the root view loads it, in a window of its own.
class PairingOverlayTest : public PairingPageModelTest {
protected:
    void SetUp() override {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        model.registerForQml();
        window.resize(800, 700);
        makeOverlay();
    }

    // The overlay in the window, placed there before it completes, as the root view's loader does.
    void makeOverlay() {
        QQmlComponent component(
            &engine,
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/PairingPages/PairingOverlay.qml")));
        overlay.reset(qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext())));
        ASSERT_TRUE(overlay) << component.errorString().toStdString();
        overlay->setParentItem(window.contentItem());
        overlay->setSize(QSizeF(800, 700));
        component.completeCreate();
    }

    // The first visible item of that object name anywhere in the window.
    QQuickItem* find(const QString& objectName) {
        for (QObject* root :
             {static_cast<QObject*>(overlay.get()), static_cast<QObject*>(window.contentItem())})
            for (QQuickItem* item : root->findChildren<QQuickItem*>(objectName))
                if (item->isVisible())
                    return item;
        return nullptr;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> overlay;
};

// An opened request shows the page, whose Approve button stores the device and answers; the window
// has been brought up for it.
TEST_F(PairingOverlayTest, ThePageAppearsAndItsButtonsAnswer) {
    EXPECT_TRUE(screen.isShown());
    const auto request = openRequest();
    EXPECT_TRUE(window.isVisible()) << "the window comes to the front for a request";
    QQuickItem* approve = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (approve = find(QStringLiteral("approveButton"))) != nullptr; }));
    QMetaObject::invokeMethod(approve, "clicked");
    EXPECT_EQ(request->result(), true);
    EXPECT_EQ(favorites.state().size(), 1);
    QObject* page = overlay->findChild<QObject*>(QStringLiteral("pairingRequestPage"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return page->property("item").value<QObject*>() == nullptr; }));
    // The message of the approval is shown in the window.
    EXPECT_TRUE(
        waitUntil([&] { return window.contentItem()->findChild<QObject*>(QStringLiteral("snackHost")); }));
}

// The overlay is made a moment after the first frame: a request opened before it shows its page and
// brings the window up once the overlay is there.
TEST_F(PairingOverlayTest, ARequestOpenedBeforeTheOverlayShowsOnceItIsMade) {
    overlay.reset();
    const auto request = openRequest();
    ASSERT_FALSE(window.isVisible());
    makeOverlay();
    EXPECT_TRUE(window.isVisible()) << "the window comes to the front for the open request";
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("approveButton")) != nullptr; }));
}

// Our own request first asks in a sheet: its button confirms; dismissing it sends nothing.
TEST_F(PairingOverlayTest, TheConfirmationSheetAnswersTheRequester) {
    window.show();
    Device device{QStringLiteral("127.0.0.1"), 5000,         QStringLiteral("f").repeated(40),
                  QStringLiteral("Bravo"),     std::nullopt, DeviceType::windows};
    for (const bool press : {true, false}) {
        std::optional<bool> confirmed;
        auto asking = [](PairingScreen& on, Device to, std::optional<bool>& out) -> QCoro::Task<void> {
            out = co_await on.confirmPairing(to);
        }(screen, device, confirmed);
        QQuickItem* button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = find(QStringLiteral("confirmButton"))) != nullptr; }));
        if (press) {
            QMetaObject::invokeMethod(button, "clicked");
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &escape);
        }
        ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); }));
        EXPECT_EQ(*confirmed, press);
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("confirmButton")) == nullptr; }));
    }
}

} // namespace
