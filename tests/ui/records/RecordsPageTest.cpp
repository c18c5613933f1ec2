#include "ui/records/RecordDialogs.h"
#include "ui/records/RecordThumbnailProvider.h"
#include "ui/records/RecordsFixture.h"
#include "ui/records/RecordsTabModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

namespace {

// The Records page as the program loads it, over a real store: it must load without an error, show a
// tile per record in the grid and in the list, and follow selection mode.
class RecordsPageTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    TransferProgressNotifier progress;
    HomeTabNotifier homeTab;
};

int countTiles(QQuickItem* item, const char* type) {
    int count = QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += countTiles(child, type);
    return count;
}

TEST_F(RecordsPageTest, LoadsAndShowsEveryRecordInTheGridAndTheList) {
    open({record(1, RecordStatus::complete), record(2, RecordStatus::complete, RecordKind::video),
          record(3, RecordStatus::failed)});
    RecordsTabModel model(*store, recordServices, settings, favorites, progress, homeTab,
                          DeviceType::windows);
    model.registerForQml();
    RecordDialogs dialogs;
    dialogs.registerForQml();

    QQuickView view;
    view.engine()->addImageProvider(QLatin1String(RecordThumbnailProvider::providerId),
                                    new RecordThumbnailProvider(store->folder()));
    view.resize(800, 600);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/RecordsPages/RecordsPage.qml")));
    ASSERT_TRUE(view.errors().isEmpty()) << view.errors().first().toString().toStdString();
    view.show();

    EXPECT_TRUE(waitUntil([&] { return countTiles(view.rootObject(), "RecordGridTile") == 3; }, 20'000));
    settings.setGridView(false);
    EXPECT_TRUE(waitUntil([&] { return countTiles(view.rootObject(), "RecordListTile") == 3; }, 20'000));

    model.enterSelectionMode(idOf(1));
    EXPECT_TRUE(
        waitUntil([&] { return view.rootObject()->findChild<QObject*>(QStringLiteral("deleteButton")); }));
    EXPECT_TRUE(
        view.rootObject()->findChild<QObject*>(QStringLiteral("deleteButton"))->property("enabled").toBool());
}

} // namespace
