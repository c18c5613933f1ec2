#include "ui/devices/DeviceCardModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Cards named by their fingerprint and a title; "a" and "a'" are the same card with another title.
QList<QVariantMap> cards(const QStringList& names) {
    QList<QVariantMap> result;
    for (const QString& name : names)
        result.append(
            {{QStringLiteral("fingerprint"), QString(name).remove(u'\'')}, {QStringLiteral("title"), name}});
    return result;
}

struct Change {
    const char* what;
    QStringList before;
    QStringList after;
    int inserted;
    int removed;
    int moved;
    int changed;
};

} // namespace

// A new list touches only the cards that changed, and the cards that stay keep their rows (and with
// them their delegates); the model tester checks every signal against the rows.
TEST(DeviceCardModelTest, ANewListTouchesOnlyTheCardsThatChanged) {
    const std::vector<Change> changes{
        {"from nothing", {}, {"a", "b"}, 2, 0, 0, 0},
        {"the same list", {"a", "b"}, {"a", "b"}, 0, 0, 0, 0},
        {"one more at the end", {"a", "b"}, {"a", "b", "c"}, 1, 0, 0, 0},
        {"the oldest makes room for a newcomer", {"a", "b", "c"}, {"b", "c", "d"}, 1, 1, 0, 0},
        {"one renamed in place", {"a", "b", "c"}, {"a", "b'", "c"}, 0, 0, 0, 1},
        {"one moved to the front", {"a", "b", "c"}, {"c", "a", "b"}, 0, 0, 1, 0},
        {"everything gone", {"a", "b"}, {}, 0, 2, 0, 0},
        {"a list that names a card twice", {"a", "b"}, {"a", "a"}, 1, 1, 0, 0},
        {"and then once", {"a", "a"}, {"a"}, 0, 1, 0, 0},
    };
    for (const Change& change : changes) {
        DeviceCardModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setCards(cards(change.before));
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.append(model.index(row));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setCards(cards(change.after));
        EXPECT_EQ(model.cards(), cards(change.after)) << change.what;
        EXPECT_EQ(inserted.size(), change.inserted) << change.what;
        EXPECT_EQ(removed.size(), change.removed) << change.what;
        EXPECT_EQ(moved.size(), change.moved) << change.what;
        EXPECT_EQ(changed.size(), change.changed) << change.what;
        EXPECT_EQ(reset.size(), 0) << change.what;
        // A card that stays is still found where its row went.
        for (const QPersistentModelIndex& index : std::as_const(kept)) {
            if (!index.isValid())
                continue;
            EXPECT_EQ(index.data(DeviceCardModel::CardRole).toMap().value(QStringLiteral("fingerprint")),
                      cards(change.after)[index.row()].value(QStringLiteral("fingerprint")))
                << change.what;
        }
    }
}
