/*
 * Runs the records tab's model over a real store and checks what a page would read from it: chips,
 * rows, roles, selection and menus. A test first writes its entries and opens the store, then
 * builds the model on it; from there it changes the store, the favorites, the progress or the home
 * tab and looks at the model's answers and signals. Records still in progress are created through
 * the open store. The two group tests need neither store nor model and call the grouping functions
 * with plain values.
 */
#include "ui/records/RecordsTabModel.h"

#include "ui/records/RecordGroups.h"
#include "ui/records/RecordTexts.h"
#include "ui/records/RecordsFixture.h"

#include <QSignalSpy>
#include <algorithm>

namespace {

// A paired device is of type mac here, so its type can be told apart from this computer's
// (windows) and from an unpaired device's (none).
FavoriteDevice paired(const QString& fingerprint, const QString& alias,
                      std::optional<QString> editedAlias = std::nullopt) {
    FavoriteDevice device;
    device.id = fingerprint + QStringLiteral("-pair");
    device.fingerprint = fingerprint;
    device.alias = alias;
    device.deviceType = DeviceType::mac;
    device.editedAlias = editedAlias;
    return device;
}

class RecordsTabModelTest : public RecordsFixture {
protected:
    // The store has to be open first, since the model is built on a reference to it. Call this
    // before any helper below, as they read the model unchecked.
    RecordsTabModel& modelOver(const QList<RecordEntry>& entries) {
        open(entries);
        model = std::make_unique<RecordsTabModel>(*store, recordServices, settings, favorites, progress,
                                                  homeTab, DeviceType::windows);
        return *model;
    }

    // Ids in row order, so a comparison checks the sorting as well as the filter.
    QStringList shownIds() const {
        QStringList ids;
        for (const RecordEntry& entry : model->records()->rows())
            ids.append(entry.id);
        return ids;
    }

    // A chip without the field gives an empty string, which is how the tests see that a chip has
    // no device type.
    QStringList chipFields(const char* field) const {
        QStringList values;
        for (const QVariant& chip : model->chips())
            values.append(chip.toMap().value(QString::fromLatin1(field)).toString());
        return values;
    }
    QStringList chipLabels() const { return chipFields("label"); }

    // Reads through data(), as a view does. An id without a row gives an invalid value, which
    // turns into an empty string, 0 or false.
    QVariant roleOf(const QString& id, RecordListModel::Role role) const {
        RecordListModel* rows = model->records();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->rows().at(row).id == id)
                return rows->data(rows->index(row), role);
        return {};
    }

    TransferProgressNotifier progress;
    HomeTabNotifier homeTab;
    // Declared last so that it is destroyed first, before the notifiers above and the base class's
    // store that it was built on.
    std::unique_ptr<RecordsTabModel> model;
};

TEST(RecordGroupsTest, PairedDevicesComeFirstInTheirOrderThenOthersThenThisComputer) {
    awaitTask(applyGivenLocale(AppLocale::en));
    // Counts backwards, unlike the fixture's record(): n microseconds before the base time, so a
    // higher number is an older record. No fingerprint means a record of this computer.
    auto at = [](int n, std::optional<QString> fingerprint, std::optional<QString> alias) {
        return newRequestedRecord(QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')), RecordKind::photo,
                                  CaptureQuality::standard,
                                  Instant::fromMicroseconds(1'704'447'000'000'000 - n), fingerprint, alias,
                                  {});
    };
    // Newest first, as the store lists them.
    const QList<RecordEntry> shown = {
        at(1, QStringLiteral("x"), QStringLiteral("Stranger")), at(2, std::nullopt, std::nullopt),
        at(3, QStringLiteral("b"), QStringLiteral("Old name of B")), at(4, QStringLiteral("y"), std::nullopt),
        at(5, QStringLiteral("a"), QStringLiteral("A"))};
    // Alpha leads although B's record is newer, because paired devices keep the order of this
    // list. Gamma has no record and so gets no group. For B the edited alias wins over both "Beta"
    // and the older name kept in the record.
    const QList<RecordDeviceGroup> groups =
        buildRecordGroups(shown, {paired("a", "Alpha"), paired("c", "Gamma"), paired("b", "Beta", "My B")},
                          DeviceType::windows);
    QStringList names;
    for (const RecordDeviceGroup& group : groups)
        names.append(group.name);
    // "Unknown device" is the record with fingerprint y, which has neither a pairing nor an alias.
    // "This Device" comes last although its record is the second newest.
    EXPECT_EQ(names, (QStringList{"Alpha", "My B", "Stranger", "Unknown device", "This Device"}));
    EXPECT_EQ(groups.at(0).deviceType, DeviceType::mac);
    EXPECT_EQ(groups.at(2).deviceType, std::nullopt);
    EXPECT_EQ(groups.at(4).deviceId, std::nullopt);
    EXPECT_EQ(groups.at(4).deviceType, DeviceType::windows);
}

TEST(RecordGroupsTest, GridColumnsFollowTheWidth) {
    // There are two columns even at width 0. The third appears at 569 and each further one 220
    // later: 789, 1009, 1229.
    const std::pair<double, int> cases[] = {{0, 2}, {568, 2}, {569, 3}, {789, 4}, {1009, 5}, {1229, 6}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(recordGridColumns(width), columns) << width;
}

TEST_F(RecordsTabModelTest, NoRecordsShowTheEmptyChipAndNothingToSelect) {
    // The canceled record is in the store's index but gets neither a chip nor a row, so the tab
    // counts as empty.
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::canceled)});
    EXPECT_TRUE(tab.initialized());
    EXPECT_EQ(chipLabels(), QStringList{QStringLiteral("Empty")});
    EXPECT_EQ(tab.records()->count(), 0);
    EXPECT_FALSE(tab.selectEnabled());
}

TEST_F(RecordsTabModelTest, OneDeviceHasOnlyItsChipAndTheChoiceOfADeviceIsRemembered) {
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::complete)});
    // With a single group there is no "All" chip, and that group, index 0, is the chosen one.
    EXPECT_EQ(chipLabels(), QStringList{QStringLiteral("Desk")});
    EXPECT_EQ(tab.selectedGroupIndex(), 0);
    EXPECT_EQ(tab.records()->count(), 2);

    // A record of this computer arrives: two groups, "All" chosen.
    awaitTask(store->createRequestedRecord({}, {}, idOf(9), RecordKind::photo, CaptureQuality::standard, {}));
    EXPECT_EQ(chipLabels(), (QStringList{"All", "Desk", "This Device"}));
    // A chip carries its device's type for its icon: a paired device's, this computer's; "All" and a
    // device that is not paired have none.
    EXPECT_EQ(chipFields("deviceType"), (QStringList{"", "", "windows"}));
    // -1 stands for "All".
    EXPECT_EQ(tab.selectedGroupIndex(), -1);
    EXPECT_EQ(tab.records()->count(), 3);

    // Group indexes leave the "All" chip out: 0 is Desk and 1 is This Device, although their chips
    // stand second and third.
    tab.selectGroup(1);
    EXPECT_EQ(shownIds(), QStringList{idOf(9)});
    // A new device's records come first among the groups; the remembered one stays chosen.
    const QString zed(40, u'e');
    // Zed is paired before its record arrives, so its group goes ahead of the unpaired Desk.
    favorites.save(paired(zed, QStringLiteral("Zed")));
    awaitTask(store->createRequestedRecord(QStringLiteral("Zed"), zed, idOf(10), RecordKind::photo,
                                           CaptureQuality::standard, {}));
    EXPECT_EQ(chipLabels(), (QStringList{"All", "Zed", "Desk", "This Device"}));
    EXPECT_EQ(chipFields("deviceType"), (QStringList{"", "mac", "", "windows"}));
    // The choice is kept by device, not by index: with Zed in front, This Device moved from 1 to 2
    // and its record is still the one shown.
    EXPECT_EQ(tab.selectedGroupIndex(), 2);
    EXPECT_EQ(shownIds(), QStringList{idOf(9)});

    // Its records all gone, the page falls back to "All".
    awaitTask(store->transitionRecord(idOf(9), RecordStatus::canceled));
    awaitTask(store->removeCanceledRecord(idOf(9)));
    EXPECT_EQ(tab.selectedGroupIndex(), -1);
    // Records 1 and 2 of Desk and record 10 of Zed.
    EXPECT_EQ(tab.records()->count(), 3);
}

TEST_F(RecordsTabModelTest, SelectionFollowsTapsLongPressesAndTheMenuOfTheBar) {
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::failed),
                                      record(3, RecordStatus::complete)});
    // Counts each start and end of selection mode over the whole test; the total is compared at
    // the end.
    QSignalSpy modes(&tab, &RecordsTabModel::selectionModeChanged);
    awaitTask(store->createRequestedRecord(QStringLiteral("Desk"), QStringLiteral("fp"), idOf(4),
                                           RecordKind::photo, CaptureQuality::standard, {}));
    EXPECT_TRUE(tab.selectEnabled());

    tab.handleRecordLongPress(idOf(4)); // not terminal: nothing
    EXPECT_FALSE(tab.selectionMode());
    tab.handleRecordLongPress(idOf(1));
    EXPECT_TRUE(tab.selectionMode());
    EXPECT_EQ(tab.selection(), QSet<QString>{idOf(1)});
    EXPECT_TRUE(roleOf(idOf(1), RecordListModel::SelectedRole).toBool());
    EXPECT_FALSE(tab.selectEnabled());

    // Once the mode is on, a tap is enough to select, while a long press on a selected record
    // leaves it selected.
    tab.handleRecordTap(idOf(2));
    tab.handleRecordLongPress(idOf(2)); // never removes
    EXPECT_EQ(tab.selection(), (QSet<QString>{idOf(1), idOf(2)}));
    EXPECT_EQ(tab.selectedCount(), 2);
    // Three, not four: record 4 is only requested, and a record that has not finished cannot be
    // selected.
    EXPECT_EQ(tab.totalCount(), 3);
    // One complete record makes the selection savable, even beside the failed record 2. Further
    // down, record 2 alone is not.
    EXPECT_TRUE(tab.canSaveSelection());
    EXPECT_TRUE(tab.canDeleteSelection());

    // Inverts within the selectable records 1, 2 and 3, so record 4 does not slip in.
    tab.invertRecordSelection();
    EXPECT_EQ(tab.selection(), QSet<QString>{idOf(3)});
    tab.selectAllRecords();
    EXPECT_EQ(tab.selectedCount(), tab.totalCount());
    tab.invertRecordSelection(); // nothing left: selection mode ends
    EXPECT_FALSE(tab.selectionMode());
    // The bar keeps its last numbers while it hides.
    EXPECT_EQ(tab.totalCount(), 3);

    tab.enterSelectionMode(idOf(2));
    EXPECT_FALSE(tab.canSaveSelection());
    tab.toggleRecordSelection(idOf(2)); // the only one off: selection mode ends
    EXPECT_FALSE(tab.selectionMode());
    // On by the long press, off by the invert, on by enterSelectionMode and off by the last
    // toggle.
    EXPECT_EQ(modes.size(), 4);
    EXPECT_EQ(modes.last().first().toBool(), false);
}

TEST_F(RecordsTabModelTest, ASelectedRecordThatLeavesTheSelectableOnesEndsSelectionMode) {
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::complete)});
    tab.enterSelectionMode(idOf(1));
    // Nobody ends the mode here: the deleted record drops out of the selection, and the empty
    // selection ends it.
    awaitTask(store->deleteFinishedRecords({idOf(1)}));
    EXPECT_TRUE(waitUntil([&] { return !tab.selectionMode(); }));

    tab.enterSelectionMode(idOf(2));
    // Arriving at the records tab leaves the selection alone; leaving it for another tab is what
    // ends the mode.
    homeTab.setHomeTab(HomeTab::records);
    EXPECT_TRUE(tab.selectionMode());
    // Arriving at the tab re-checks the files; that check is the one running now.
    awaitTask(store->verifyRecordFilesExist());
    homeTab.setHomeTab(HomeTab::devices);
    EXPECT_FALSE(tab.selectionMode());
}

TEST_F(RecordsTabModelTest, RowsKeepTheirPlaceWhenOneRecordChanges) {
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::complete),
                                      record(3, RecordStatus::complete)});
    RecordListModel* rows = tab.records();
    // A view rebuilds all its items on a reset, so the model has to report single rows removed,
    // inserted or changed instead.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    awaitTask(store->deleteFinishedRecords({idOf(2)}));
    EXPECT_EQ(shownIds(), (QStringList{idOf(3), idOf(1)}));
    ASSERT_EQ(removed.size(), 1);
    // Argument 1 of rowsRemoved is the first row. The rows were 3, 2, 1, newest first, so record 2
    // stood at row 1.
    EXPECT_EQ(removed.first().at(1).toInt(), 1);

    awaitTask(store->createRequestedRecord(QStringLiteral("Desk"), QStringLiteral("fp"), idOf(5),
                                           RecordKind::video, CaptureQuality::standard, {}));
    ASSERT_EQ(inserted.size(), 1);
    // The new record is requested now, later than the fixture's fixed base time, so it goes in at
    // the top.
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(roleOf(idOf(5), RecordListModel::TitleRole).toString(), QStringLiteral("Video — Requested"));
    EXPECT_EQ(resets.size(), 0);

    // Progress reaches a row only when its whole percentage changes.
    changed.clear();
    // 0.421 and 0.423 are both 42 percent: the first is announced, the second is not, and the role
    // gives the whole percentage as 0.42.
    progress.setArtifactProgress(QStringLiteral("s"), idOf(5), 0.421);
    EXPECT_EQ(changed.size(), 1);
    progress.setArtifactProgress(QStringLiteral("s"), idOf(5), 0.423);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_DOUBLE_EQ(roleOf(idOf(5), RecordListModel::ProgressRole).toDouble(), 0.42);
}

// A status change of one record touches that record's row alone, in place; what its status decides
// (selectable, in progress) follows it, and a record the chips hide changes no row.
TEST_F(RecordsTabModelTest, AStatusChangeTouchesOnlyItsOwnRowAndWhatItDecides) {
    const QString lab(40, u'c');
    RecordsTabModel& tab =
        modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::complete),
                   record(3, RecordStatus::complete, RecordKind::photo, lab, QStringLiteral("Lab"))});
    awaitTask(store->createRequestedRecord(QStringLiteral("Desk"), QStringLiteral("fp"), idOf(4),
                                           RecordKind::photo, CaptureQuality::standard, {}));
    RecordListModel* rows = tab.records();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // Started without a record, so nothing is selected yet. The mode must be on during the steps,
    // because the total keeps its last number while the mode is off.
    tab.enterSelectionMode();
    // Each step starts from the status the one before it left. The selectable ones are the three
    // complete records, and record 4 joins them once it has failed.
    struct Step {
        RecordStatus next;
        const char* shown;
        int selectable;
    } steps[] = {{RecordStatus::capturing, "capturing", 3},
                 {RecordStatus::finalizing, "finalizing", 3},
                 {RecordStatus::awaitingTransfer, "awaitingTransfer", 3},
                 {RecordStatus::transferring, "transferring", 3},
                 {RecordStatus::failed, "failed", 4}};
    for (const Step& step : steps) {
        changed.clear();
        RecordTransitionValues values;
        if (step.next == RecordStatus::capturing)
            values.capturedAt = Instant::nowUtc();
        if (step.next == RecordStatus::failed)
            values.errorCode = QStringLiteral("ice-failed");
        awaitTask(store->transitionRecord(idOf(4), step.next, values));
        // Its row, and its progress too once the record is no longer in progress.
        ASSERT_EQ(changed.size(), step.next == RecordStatus::failed ? 2 : 1) << step.shown;
        // The arguments are the first and last changed index. Both at row 0, where the newest
        // record 4 stands, means that no other row was touched.
        for (const QList<QVariant>& signal : changed) {
            EXPECT_EQ(signal.at(0).value<QModelIndex>().row(), 0) << step.shown;
            EXPECT_EQ(signal.at(1).value<QModelIndex>().row(), 0) << step.shown;
        }
        EXPECT_EQ(roleOf(idOf(4), RecordListModel::StatusRole).toString(), QLatin1String(step.shown));
        EXPECT_EQ(tab.totalCount(), step.selectable) << step.shown;
        // Progress is reported after the failure too, but a record no longer in progress answers
        // -1 whatever was reported. The signals this sends are cleared at the start of the next
        // step.
        progress.setArtifactProgress(QStringLiteral("s"), idOf(4), 0.5);
        EXPECT_DOUBLE_EQ(roleOf(idOf(4), RecordListModel::ProgressRole).toDouble(),
                         step.next == RecordStatus::failed ? -1.0 : 0.5)
            << step.shown;
    }
    // One sum covers all three: five status changes, and no row was moved, replaced or reset.
    EXPECT_EQ(resets.size() + removed.size() + inserted.size(), 0);
    tab.selectAllRecords();
    EXPECT_TRUE(tab.canDeleteSelection());
    tab.exitSelectionMode();

    // Only the Lab device's record shown: the Desk record's change shows once "All" is chosen again.
    tab.selectGroup(1);
    // Neither device is paired, so the groups follow their newest record: Desk, with record 4, is
    // 0 and Lab is 1.
    ASSERT_EQ(shownIds(), QStringList{idOf(3)});
    changed.clear();
    // Takes the failed record back to awaitingTransfer while its row is hidden, so no signal is
    // due. The rows read the store's current entry when "All" is chosen again.
    awaitTask(store->retryRecord(idOf(4)));
    EXPECT_EQ(changed.size(), 0);
    tab.selectGroup(-1);
    EXPECT_EQ(roleOf(idOf(4), RecordListModel::StatusRole).toString(), QStringLiteral("awaitingTransfer"));
}

// A language switch reaches the shown rows at once: the views hear that every row changed, and the
// dates and times come in the new language's format.
TEST_F(RecordsTabModelTest, ALanguageSwitchRedrawsTheRowsInTheNewLanguagesFormat) {
    const RecordEntry photo = record(1, RecordStatus::complete);
    RecordsTabModel& tab = modelOver({photo});
    QSignalSpy changed(tab.records(), &QAbstractItemModel::dataChanged);
    for (const AppLocale locale : {AppLocale::de, AppLocale::ar, AppLocale::ja, AppLocale::en}) {
        const QString tag = languageTag(locale);
        SCOPED_TRACE(tag.toStdString());
        changed.clear();
        awaitTask(applyGivenLocale(locale));
        const bool subtitlesRedrawn =
            std::any_of(changed.begin(), changed.end(), [](const QList<QVariant>& signal) {
                // By Qt's convention an empty role list in dataChanged means that every role may
                // have changed, so it counts as a redrawn subtitle. Row 0 is the only row here.
                const QList<int> roles = signal.at(2).value<QList<int>>();
                return signal.at(0).toModelIndex().row() == 0 &&
                       (roles.isEmpty() || roles.contains(RecordListModel::SubtitleRole));
            });
        EXPECT_TRUE(subtitlesRedrawn);
        const QString subtitle = roleOf(photo.id, RecordListModel::SubtitleRole).toString();
        // Built with no device name, as the row's own subtitle is with this one device.
        EXPECT_EQ(subtitle, recordSubtitle(photo, std::nullopt, tag));
        // The entry keeps microseconds and Qt wants milliseconds, hence the division. The date
        // must be taken in local time, as the subtitle shows it; near midnight the UTC date could
        // be another day.
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(photo.capturedAt->microsecondsSinceEpoch() / 1000, Qt::UTC)
                .toLocalTime();
        EXPECT_TRUE(subtitle.contains(QLocale(tag).toString(at.date(), QLocale::ShortFormat)))
            << subtitle.toStdString();
    }
}

TEST_F(RecordsTabModelTest, ADragCarriesTheDraggedRecordFirstThenTheOtherSelectedFiles) {
    RecordsTabModel& tab = modelOver({record(1, RecordStatus::complete), record(2, RecordStatus::complete),
                                      record(3, RecordStatus::failed), record(4, RecordStatus::complete),
                                      record(5, RecordStatus::complete)});
    auto idsOf = [](const QList<RecordEntry>& entries) {
        QStringList ids;
        for (const RecordEntry& entry : entries)
            ids.append(entry.id);
        return ids;
    };
    // Outside selection mode a drag carries its own record only, and a failed record has no file
    // to carry.
    EXPECT_EQ(idsOf(awaitTask(tab.dragRecords(idOf(1)))), QStringList{idOf(1)});
    EXPECT_TRUE(awaitTask(tab.dragRecords(idOf(3))).isEmpty());

    // Selected in the order 1, 2, 3, 4, yet the drag below lists 2 before 1: after the dragged
    // record, the others follow the rows, newest first.
    tab.enterSelectionMode(idOf(1));
    tab.toggleRecordSelection(idOf(2));
    tab.toggleRecordSelection(idOf(3));
    tab.toggleRecordSelection(idOf(4));
    const RecordEntry* fourth = store->findRecord(idOf(4));
    ASSERT_TRUE(fourth);
    // The file goes without the store being told, so record 4 still counts as complete until the
    // drag looks at the disk.
    ASSERT_TRUE(QFile::remove(QDir(recordsFolder()).filePath(*fourth->mediaFileName)));
    // An unselected record joins the selection and leads the drag; the gone and failed ones stay out.
    EXPECT_EQ(idsOf(awaitTask(tab.dragRecords(idOf(5)))), (QStringList{idOf(5), idOf(2), idOf(1)}));
    EXPECT_TRUE(tab.selection().contains(idOf(5)));
    // Looked up again, as the drag has changed the store since the earlier pointer was taken.
    ASSERT_TRUE(store->findRecord(idOf(4)));
    // The drag does more than skip the file: it also leaves the record marked as missing in the
    // store.
    EXPECT_EQ(store->findRecord(idOf(4))->status, RecordStatus::missingFile);
}

TEST_F(RecordsTabModelTest, TheMenuOffersWhatTheRecordAllows) {
    RecordsTabModel& tab =
        modelOver({record(1, RecordStatus::complete, RecordKind::video), record(2, RecordStatus::failed)});
    // One field of each menu entry in menu order, the label unless another is named.
    auto entries = [&](const QString& id, const char* field = "label") {
        QStringList values;
        for (const QVariant& entry : tab.menuEntries(id))
            values.append(entry.toMap().value(QString::fromLatin1(field)).toString());
        return values;
    };
    EXPECT_EQ(entries(idOf(1)), (QStringList{"Play", "Save", "Share", "Delete"}));
    EXPECT_EQ(entries(idOf(1), "icon"), (QStringList{"play_arrow", "save_alt", "share", "delete"}));
    EXPECT_EQ(entries(idOf(2)), QStringList{"Delete"});
    // Delete alone is enough for a failed record to have a menu.
    EXPECT_TRUE(roleOf(idOf(2), RecordListModel::HasMenuRole).toBool());
    EXPECT_EQ(roleOf(idOf(2), RecordListModel::GridTitleRole).toString(), QStringLiteral("Failed"));
    // The fixture gives a complete video 61'000 ms, which is one minute and one second.
    EXPECT_EQ(roleOf(idOf(1), RecordListModel::DurationTextRole).toString(), QStringLiteral("1:01"));
}

} // namespace
