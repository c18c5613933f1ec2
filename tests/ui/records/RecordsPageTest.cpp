#include "ui/QuickItems.h"
#include "ui/records/RecordDialogs.h"
#include "ui/records/RecordThumbnailProvider.h"
#include "ui/records/RecordsFixture.h"
#include "ui/records/RecordsTabModel.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QUrl>
#include <functional>
#include <optional>

namespace {

// The Records page as the program loads it, over a real store: it must load without an error, show a
// tile per record in the grid and in the list, and follow selection mode.
class RecordsPageTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    void TearDown() override {
        view.reset();
        model.reset();
        RecordsFixture::TearDown();
    }

    // The page in a window over the records store opened before.
    QQuickView& showPage() {
        model = std::make_unique<RecordsTabModel>(*store, recordServices, settings, favorites, progress,
                                                  homeTab, DeviceType::windows);
        model->registerForQml();
        dialogs.registerForQml();
        view = std::make_unique<QQuickView>();
        view->engine()->addImageProvider(QLatin1String(RecordThumbnailProvider::providerId),
                                         new RecordThumbnailProvider(store->folder()));
        view->resize(800, 600);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/RecordsPages/RecordsPage.qml")));
        EXPECT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
        view->show();
        return *view;
    }

    TransferProgressNotifier progress;
    HomeTabNotifier homeTab;
    std::unique_ptr<RecordsTabModel> model;
    RecordDialogs dialogs{nullptr};
    std::unique_ptr<QQuickView> view;
};

int countTiles(QQuickItem* item, const char* type) {
    int count = QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += countTiles(child, type);
    return count;
}

QQuickItem* firstOfType(QQuickItem* item, const char* type) {
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = firstOfType(child, type))
            return found;
    }
    return nullptr;
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST_F(RecordsPageTest, LoadsAndShowsEveryRecordInTheGridAndTheList) {
    open({record(1, RecordStatus::complete), record(2, RecordStatus::complete, RecordKind::video),
          record(3, RecordStatus::failed)});
    QQuickView& view = showPage();

    EXPECT_TRUE(waitUntil([&] { return countTiles(view.rootObject(), "RecordGridTile") == 3; }, 20'000));
    settings.setGridView(false);
    EXPECT_TRUE(waitUntil([&] { return countTiles(view.rootObject(), "RecordListTile") == 3; }, 20'000));

    model->enterSelectionMode(idOf(1));
    EXPECT_TRUE(
        waitUntil([&] { return view.rootObject()->findChild<QObject*>(QStringLiteral("deleteButton")); }));
    EXPECT_TRUE(
        view.rootObject()->findChild<QObject*>(QStringLiteral("deleteButton"))->property("enabled").toBool());
}

// Behind another tab the page is hidden, as the home shell's page container hides it; coming back
// shows the same records at the same scroll position.
TEST_F(RecordsPageTest, KeepsItsScrollPositionWhileHidden) {
    QList<RecordEntry> entries;
    for (int n = 1; n <= 60; ++n)
        entries.append(record(n, RecordStatus::complete));
    open(entries);
    QQuickView& view = showPage();
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            grid = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("recordsGrid"));
            return grid && countTiles(grid, "RecordGridTile") > 0;
        },
        20'000));
    grid->setProperty("contentY", 1000);
    ASSERT_EQ(grid->property("contentY").toReal(), 1000);

    view.rootObject()->setVisible(false);
    waitUntil([] { return false; }, 300);
    view.rootObject()->setVisible(true);
    waitUntil([] { return false; }, 300);

    EXPECT_EQ(grid->property("contentY").toReal(), 1000);
    EXPECT_EQ(grid->property("count").toInt(), 60);
}

// A failed record's error badge keeps to the tile's start and its menu to the end, apart from each
// other in a right-to-left layout as in a left-to-right one.
TEST_F(RecordsPageTest, TheErrorBadgeAndTheMenuKeepApartInBothDirections) {
    open({record(3, RecordStatus::failed)});
    QQuickView& view = showPage();
    QQuickItem* page = view.rootObject();
    for (const bool mirrored : {false, true}) {
        ASSERT_TRUE(
            QQmlProperty::write(page, QStringLiteral("LayoutMirroring.enabled"), mirrored, qmlContext(page)));
        ASSERT_TRUE(QQmlProperty::write(page, QStringLiteral("LayoutMirroring.childrenInherit"), true,
                                        qmlContext(page)));
        for (const bool grid : {true, false}) {
            settings.setGridView(grid);
            const char* type = grid ? "RecordGridTile" : "RecordListTile";
            ASSERT_TRUE(waitUntil([&] { return firstOfType(page, type); }, 20'000)) << type;
            QQuickItem* tile = firstOfType(page, type);
            QQuickItem* badge = tile->findChild<QQuickItem*>(QStringLiteral("errorBadge"));
            QQuickItem* trailing = firstOfType(tile, "RecordTrailing");
            ASSERT_TRUE(badge && trailing) << type;
            ASSERT_TRUE(badge->isVisible()) << type;
            EXPECT_FALSE(sceneRect(badge).intersects(sceneRect(trailing)))
                << type << " mirrored " << mirrored;
            // The start side: the left half, or the right half when mirrored.
            const bool badgeOnTheRight = sceneRect(badge).center().x() > sceneRect(tile).center().x();
            EXPECT_EQ(badgeOnTheRight, mirrored) << type;
        }
    }
}

// The page shows what the record actions ask through the dialogs the program hands over: each kind
// of dialog opens in the window and its answer reaches the action; a message shows in the snack bar.
TEST_F(RecordsPageTest, TheDialogsAndMessagesOfTheActionsShowInTheWindow) {
    open({record(3, RecordStatus::complete)});
    QQuickView& view = showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem* page = view.rootObject();
    const auto dialogShown = [&](const char* name) {
        QObject* dialog = page->findChild<QObject*>(QString::fromLatin1(name));
        return dialog && dialog->property("visible").toBool();
    };
    const auto confirmShown = [&] {
        return findItem(view.contentItem(), QStringLiteral("confirmButton")) != nullptr;
    };

    struct Case {
        const char* kind;
        QVariantMap arguments;
        std::function<bool()> shown;
        // Dismisses what was shown, as the user's Cancel or Escape does.
        std::function<void()> dismiss;
    };
    const QString folder = QUrl::fromLocalFile(dir.path()).toString();
    const QList<Case> cases{
        {"saveFile",
         {{QStringLiteral("name"), QStringLiteral("Desk photo.jpg")}, {QStringLiteral("folder"), folder}},
         [&] { return dialogShown("saveDialog"); },
         [&] {
             QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("saveDialog")), "reject");
         }},
        {"folder",
         {},
         [&] { return dialogShown("folderDialog"); },
         [&] {
             QMetaObject::invokeMethod(page->findChild<QObject*>(QStringLiteral("folderDialog")), "reject");
         }},
        {"confirm",
         {{QStringLiteral("title"), QStringLiteral("Delete selected?")},
          {QStringLiteral("message"), QStringLiteral("This action cannot be undone.")}},
         confirmShown,
         [&] { QTest::keyClick(&view, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::optional<QVariant> answer;
        [](RecordDialogs& dialogs, QString kind, QVariantMap arguments,
           std::optional<QVariant>& answer) -> QCoro::Task<void> {
            answer = co_await dialogs.ask(kind, arguments);
        }(dialogs, QString::fromLatin1(c.kind), c.arguments, answer);
        ASSERT_TRUE(waitUntil(c.shown));
        c.dismiss();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(answer->toBool());
    }

    Q_EMIT dialogs.messageShown(true, QStringLiteral("The file is unavailable"), QString());
    QObject* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* host = findItem(view.contentItem(), QStringLiteral("snackHost"));
        bar = host ? host->property("current").value<QObject*>() : nullptr;
        return bar != nullptr;
    }));
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("The file is unavailable"));
    EXPECT_EQ(bar->property("icon").toString(), QStringLiteral("error"));
}

// A row's name and details start beside its thumbnail in either direction, also a Latin file name on
// a right-to-left screen, where they used to stand on the far side of the row.
TEST_F(RecordsPageTest, ARowsTextsStartBesideItsThumbnailInBothDirections) {
    settings.setGridView(false);
    open({record(3, RecordStatus::complete)});
    QQuickView& view = showPage();
    QQuickItem* page = view.rootObject();
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        ASSERT_TRUE(
            QQmlProperty::write(page, QStringLiteral("LayoutMirroring.enabled"), mirrored, qmlContext(page)));
        ASSERT_TRUE(QQmlProperty::write(page, QStringLiteral("LayoutMirroring.childrenInherit"), true,
                                        qmlContext(page)));
        ASSERT_TRUE(waitUntil([&] { return firstOfType(page, "RecordListTile"); }, 20'000));
        QQuickItem* tile = firstOfType(page, "RecordListTile");
        const QRectF thumbnail = sceneRect(firstOfType(tile, "RecordThumbnail"));
        for (const char* name : {"recordTitle", "recordSubtitle"}) {
            SCOPED_TRACE(name);
            QQuickItem* text = tile->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(text, nullptr);
            const QRectF box = sceneRect(text);
            const double drawn = std::min(text->property("contentWidth").toDouble(), box.width());
            // Where the text is drawn within its box, by its alignment (mirrored ones included).
            const bool right = text->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
            const double left = right ? box.right() - drawn : box.left();
            const double gap = mirrored ? thumbnail.left() - (left + drawn) : left - thumbnail.right();
            EXPECT_LE(gap, 17.0);
            EXPECT_GT(drawn, 0.0);
        }
    }
}

} // namespace
