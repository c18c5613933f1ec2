/*
 * Turns the record store into the tab's rows, device chips, selection and menus. Store changes
 * either patch one row through followReplacement() or go through rebuild(), which filters, groups
 * and hands the shown records to rows_; both end in rowsChanged(), which brings progress and
 * selection back in line. The row model reads groups_, percents_ and selection_ back through the
 * callbacks given in the constructor, so those members must be up to date before rows_ is told to
 * refresh. File checks and bulk actions run as coroutines that can outlive the model, and those
 * that use it after a wait hold a QPointer to it.
 */
#include "ui/records/RecordsTabModel.h"

#include "captures/records/RecordTransitions.h"
#include "core/ConsoleLog.h"
#include "i18n/TranslationRegistry.h"
#include "i18n/Translations.h"
#include "ui/Loggers.h"
#include "ui/records/RecordTexts.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {

// The names menuEntries() hands out and chooseMenuEntry() compares with; a change here must be
// made there too. The remove entry goes by "delete".
const char* entryName(RecordMenuEntry entry) {
    switch (entry) {
    case RecordMenuEntry::retry:
        return "retry";
    case RecordMenuEntry::cancelTransfer:
        return "cancelTransfer";
    case RecordMenuEntry::open:
        return "open";
    case RecordMenuEntry::save:
        return "save";
    case RecordMenuEntry::share:
        return "share";
    case RecordMenuEntry::remove:
        return "delete";
    }
    // Reached only by a value outside the enum; the empty name matches no action in
    // chooseMenuEntry().
    return "";
}

} // namespace

RecordsTabModel::RecordsTabModel(RecordsNotifier& store, RecordServices& services, SettingsNotifier& settings,
                                 FavoriteDevicesNotifier& favorites, TransferProgressNotifier& progress,
                                 HomeTabNotifier& homeTab, DeviceType thisDeviceType, QObject* parent)
    : QObject(parent)
    , store_(store)
    , services_(services)
    , settings_(settings)
    , favorites_(favorites)
    , progress_(progress)
    , homeTab_(homeTab)
    , thisDeviceType_(thisDeviceType)
    , actions_(store, services)
    , rows_(RecordListModel::Context{
                [this](const RecordEntry& record) -> std::optional<QString> {
                    // The device name is given only under the leading chip, where records of
                    // several devices can stand together.
                    if (groupIndex_ != -1)
                        return std::nullopt;
                    for (const RecordDeviceGroup& group : groups_)
                        if (group.deviceId == record.captureFingerprint)
                            return group.name;
                    return std::nullopt;
                },
                [this](const QString& id) -> std::optional<int> {
                    // No entry means that no percentage is known, which differs from a transfer
                    // standing at 0.
                    const auto found = percents_.constFind(id);
                    return found == percents_.constEnd() ? std::nullopt : std::optional(*found);
                },
                [this](const RecordEntry& record) { return !actions_.menuEntries(record).isEmpty(); },
                [this](const QString& id) { return selectionMode_ && selection_.contains(id); }},
            this)
    , lastTab_(homeTab.state())
    , filePreviews_(settings.state().filePreviews) {
    // A single replaced record is tried as a patch of its own row first; any other change, or a
    // replacement that could move groups, costs a full rebuild.
    connect(&store_, &NotifierBase::changed, this, [this] {
        const std::optional<RecordReplacement>& replaced = store_.lastReplacement();
        if (!replaced || !followReplacement(*replaced))
            rebuild();
    });
    // Until this moment rebuild() keeps the rows empty, so the first filling is a reset and not a
    // difference from earlier rows.
    connect(&store_.initialized(), &NotifierBase::changed, this, [this] {
        rebuild(true);
        Q_EMIT stateChanged();
    });
    connect(&favorites_, &NotifierBase::changed, this, [this] { rebuild(); });
    // Only the question whether a record has any menu entries is asked again; the rows themselves
    // stay.
    connect(&services_, &RecordServices::leasesChanged, this,
            [this] { rows_.refreshRoles({RecordListModel::HasMenuRole}); });
    connect(&progress_, &NotifierBase::changed, this, &RecordsTabModel::refreshProgress);
    // The signal goes out for every settings change, as gridView hangs on it too, but the rows are
    // refreshed only when the preview setting really changed.
    connect(&settings_, &NotifierBase::changed, this, [this] {
        if (settings_.state().filePreviews != filePreviews_) {
            filePreviews_ = settings_.state().filePreviews;
            rows_.refreshRoles({});
        }
        Q_EMIT settingsChanged();
    });
    // Every text of the rows, the dates and times among them, is in the shown language.
    connect(&TranslationRegistry::instance(), &TranslationRegistry::displayChanged, this, [this] {
        // rebuild() announces the groups only when they moved. The leading chip's label changes
        // with the language even if they did not, hence the separate groupsChanged() below.
        rebuild();
        rows_.refreshRoles({});
        Q_EMIT groupsChanged();
    });
    // lastTab_ keeps the tab before this change, so that leaving the records tab can be told from
    // arriving at it: leaving ends selection mode, being there checks the files again.
    connect(&homeTab_, &NotifierBase::changed, this, [this] {
        const HomeTab previous = std::exchange(lastTab_, homeTab_.state());
        if (previous == HomeTab::records && lastTab_ != HomeTab::records)
            exitSelectionMode();
        else if (lastTab_ == HomeTab::records)
            refreshAvailability();
    });
    // The store may already be initialized, in which case its signal will not come again; the
    // rebuild that follows fills the rows for that case.
    watchStartup();
    rebuild(true);
}

// Handles only the failure of the store's start. Success needs nothing here, because the
// connection to initialized() does the first filling.
QCoro::Task<void> RecordsTabModel::watchStartup() {
    const QPointer<RecordsTabModel> self(this);
    try {
        QCoro::Task<void> starting = store_.ready();
        co_await starting;
    } catch (...) {
        // The model may have been destroyed during the wait, so no member is touched before this
        // check.
        if (!self)
            co_return;
        failed_ = true;
        Q_EMIT stateChanged();
    }
}

// Uses no member after the wait, which is why it holds no QPointer as watchStartup() does.
QCoro::Task<void> RecordsTabModel::refreshAvailability() {
    try {
        QCoro::Task<void> checking = store_.verifyRecordFilesExist();
        co_await checking;
    } catch (...) {
        // The console only: nothing is shown to the user, and this is no subsystem's log.
        qInfo().noquote() << QStringLiteral("Record availability refresh failed: ") +
                                 errorText(std::current_exception());
    }
}

// With reset the row model is told to start over instead of updating the rows it has.
void RecordsTabModel::rebuild(bool reset) {
    if (!initialized()) {
        rows_.update({}, true);
        return;
    }
    QList<RecordEntry> shown;
    shown.reserve(store_.state().size());
    for (const RecordEntry& record : store_.state())
        if (record.status != RecordStatus::canceled)
            shown.append(record);
    const QList<RecordDeviceGroup> groups = buildRecordGroups(shown, favorites_.state(), thisDeviceType_);
    // The resolver works on a copy that is written back, so a choice it adjusts to the present
    // groups also holds for the next rebuild.
    RecordGroupChoice choice = choice_;
    const ResolvedRecordGroup resolved = resolveRecordGroup(choice, groups, shown);
    choice_ = choice;
    // Must be compared before groups_ and groupIndex_ take their new values, or nothing would ever
    // seem to have moved.
    const bool groupsMoved = groups != groups_ || resolved.index != groupIndex_;
    groups_ = groups;
    const int previousIndex = std::exchange(groupIndex_, resolved.index);
    // Built from the resolved group alone, so selecting all or inverting never reaches records
    // behind another chip.
    selectable_.clear();
    for (const RecordEntry& record : resolved.shown)
        if (isTerminalRecord(record))
            selectable_.insert(record.id);
    // Another chip means another list, so the rows start over. groups_ and groupIndex_ are already
    // set here because the subtitle callback reads them.
    rows_.update(resolved.shown, reset || previousIndex != groupIndex_);
    if (groupsMoved) {
        // Rows that stayed may still need a new subtitle: a device was renamed, or the leading
        // chip was chosen or left.
        rows_.refreshRoles({RecordListModel::SubtitleRole});
        Q_EMIT groupsChanged();
    }
    rowsChanged(true);
}

// A record replaced in the store that keeps its device, its name for the device and its being shown
// (canceled records are not) changes its own row and nothing else: the groups, the shown records and
// their order stay. Following it costs the one row, however many records the store holds; false when
// the change needs the whole rebuild.
bool RecordsTabModel::followReplacement(const RecordReplacement& replacement) {
    // Before initialization there are no rows to patch; false sends the caller to rebuild(), which
    // keeps them empty.
    if (!initialized())
        return false;
    // The position points into the store's present state, which already holds the new record; the
    // old one comes with the replacement.
    const RecordEntry& record = store_.state().at(replacement.position);
    const RecordEntry& previous = replacement.previous;
    // Each of these can change the grouping or whether the record is shown. A transfer that
    // completes passes and costs one row; one that becomes canceled fails the last test and needs
    // the rebuild.
    if (record.id != previous.id || record.captureFingerprint != previous.captureFingerprint ||
        record.captureAlias != previous.captureAlias ||
        (record.status == RecordStatus::canceled) != (previous.status == RecordStatus::canceled))
        return false;
    bool selectableMoved = false;
    // A record behind another chip has no row. Nothing is patched then, yet the change counts as
    // followed.
    if (const std::optional<int> row = rows_.rowOf(record.id)) {
        rows_.replaceRow(*row, record);
        const bool selectable = isTerminalRecord(record);
        // Only a crossing between open and terminal alters the selectable set; a terminal record
        // replaced by a terminal one leaves it alone.
        if (selectable != selectable_.contains(record.id)) {
            selectableMoved = true;
            if (selectable)
                selectable_.insert(record.id);
            else
                selectable_.remove(record.id);
        }
    }
    rowsChanged(selectableMoved);
    return true;
}

// The selection bar's figures are told again only when they may have moved: the selectable records
// changed, or selection mode is on.
void RecordsTabModel::rowsChanged(bool selectableMoved) {
    // A status change can open or close a record to progress, so the percentages are worked out
    // again even when no transfer moved.
    refreshProgress();
    if (selectableMoved || selectionMode_)
        selectionEdited();
    // A selected record that left the selectable ones (deleted, filtered out, no longer terminal) ends
    // selection mode once this change has been drawn.
    if (selectionMode_ && !selectable_.contains(selection_))
        QTimer::singleShot(0, this, [this] {
            // Asked again because the selection may have changed before the timer fired. This
            // contains() is a subset test: {a, b} against selectable {a} ends the mode, while an
            // empty selection passes and keeps it.
            if (selectionMode_ && !selectable_.contains(selection_))
                exitSelectionMode();
        });
}

QVariantList RecordsTabModel::chips() const {
    QVariantList chips;
    // With exactly one group its own chip is enough. No groups give the leading chip alone with
    // the empty text; two groups give the indexes -1, 0 and 1.
    if (groups_.size() != 1)
        chips.append(QVariantMap{
            {QStringLiteral("index"), -1},
            {QStringLiteral("label"), text(groups_.isEmpty() ? TextKey::recordsEmpty : TextKey::recordsAll)},
            {QStringLiteral("deviceType"), QString()},
            {QStringLiteral("selected"), groupIndex_ == -1}});
    for (int i = 0; i < groups_.size(); ++i) {
        const RecordDeviceGroup& group = groups_.at(i);
        chips.append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("label"), shortChipLabel(group.name)},
            {QStringLiteral("deviceType"), group.deviceType ? enumName(*group.deviceType) : QString()},
            {QStringLiteral("selected"), groupIndex_ == i}});
    }
    return chips;
}

// Both answer from the selected ids, as often as the selection bar asks, without walking the rows.
bool RecordsTabModel::canSaveSelection() const {
    if (!selectionMode_)
        return false;
    // One record with a complete file is enough, unlike deleting, where a single unfinished record
    // forbids it.
    for (const QString& id : selection_)
        if (const RecordEntry* record = rows_.shownRecord(id); record && hasCompleteMediaFile(*record))
            return true;
    return false;
}

bool RecordsTabModel::canDeleteSelection() const {
    if (!selectionMode_)
        return false;
    bool any = false;
    // Ids without a shown row are passed over, but they do not count either: a selection made up
    // of such ids alone gives false.
    for (const QString& id : selection_) {
        const RecordEntry* record = rows_.shownRecord(id);
        if (!record)
            continue;
        if (!isTerminalRecord(*record))
            return false;
        any = true;
    }
    return any;
}

// Walks the rows and not the selected ids, because a QSet has no order and the result should
// follow the list as shown.
QList<RecordEntry> RecordsTabModel::selectedRecords() const {
    QList<RecordEntry> selected;
    if (!selectionMode_)
        return selected;
    for (const RecordEntry& record : rows_.rows())
        if (selection_.contains(record.id))
            selected.append(record);
    return selected;
}

// Returns a copy, so callers can keep the record while the rows change under them.
std::optional<RecordEntry> RecordsTabModel::shownRecord(const QString& id) const {
    const RecordEntry* record = rows_.shownRecord(id);
    return record ? std::optional(*record) : std::nullopt;
}

void RecordsTabModel::selectGroup(int index) {
    exitSelectionMode();
    // With fewer than two groups there is nothing to choose between, so the choice falls back to
    // its default.
    if (groups_.size() < 2)
        choice_ = {};
    else
        choice_ = {index, index >= 0 && index < groups_.size() ? groups_.at(index).deviceId : std::nullopt};
    rebuild();
}

// Emits only on a real change. The selectionMode property notifies through selectionChanged(), so
// callers must follow with selectionEdited().
void RecordsTabModel::setSelectionMode(bool on) {
    if (selectionMode_ == on)
        return;
    selectionMode_ = on;
    Q_EMIT selectionModeChanged(on);
}

void RecordsTabModel::selectionEdited() {
    // Outside selection mode the last figures are kept: after leaving with 3 of 8 selected, the
    // counts still read 3 and 8 although the selection is already empty.
    if (selectionMode_) {
        shownSelected_ = int(selection_.size());
        shownTotal_ = int(selectable_.size());
    }
    Q_EMIT selectionChanged();
}

void RecordsTabModel::enterSelectionMode(const QString& id) {
    // An empty id starts the mode with nothing selected. The mode is switched on before the rows
    // refresh, since their selected state is false while it is off.
    selection_ = id.isEmpty() ? QSet<QString>() : QSet<QString>{id};
    setSelectionMode(true);
    rows_.refreshRoles({RecordListModel::SelectedRole});
    selectionEdited();
}

void RecordsTabModel::exitSelectionMode() {
    // Nothing to end means no signals, so callers such as selectGroup() can call this without
    // asking first.
    if (!selectionMode_ && selection_.isEmpty())
        return;
    selection_.clear();
    setSelectionMode(false);
    rows_.refreshRoles({RecordListModel::SelectedRole});
    selectionEdited();
}

void RecordsTabModel::toggleRecordSelection(const QString& id) {
    const std::optional<RecordEntry> record = shownRecord(id);
    if (!record || !isTerminalRecord(*record))
        return;
    // remove() tells whether the id was selected. Taking out the last one ends the mode instead of
    // leaving an empty selection.
    if (selection_.remove(id)) {
        if (selection_.isEmpty())
            return exitSelectionMode();
    } else {
        selection_.insert(id);
    }
    rows_.refreshRows({id}, {RecordListModel::SelectedRole});
    selectionEdited();
}

void RecordsTabModel::handleRecordTap(const QString& id) {
    if (selectionMode_) {
        toggleRecordSelection(id);
        return;
    }
    if (const std::optional<RecordEntry> record = shownRecord(id))
        actions_.openRecord(*record);
}

void RecordsTabModel::handleRecordLongPress(const QString& id) {
    const std::optional<RecordEntry> record = shownRecord(id);
    if (!record || !isTerminalRecord(*record))
        return;
    // The first long press starts the mode with this record; later ones only add, and never
    // deselect as a tap does.
    if (!selectionMode_)
        return enterSelectionMode(id);
    if (!selection_.contains(id)) {
        selection_.insert(id);
        rows_.refreshRows({id}, {RecordListModel::SelectedRole});
        selectionEdited();
    }
}

void RecordsTabModel::addDraggedRecordToSelection(const QString& id) {
    // Outside selection mode a drag leaves the selection alone.
    if (!selectionMode_ || selection_.contains(id))
        return;
    selection_.insert(id);
    rows_.refreshRows({id}, {RecordListModel::SelectedRole});
    selectionEdited();
}

void RecordsTabModel::selectAllRecords() {
    selection_ = selectable_;
    rows_.refreshRoles({RecordListModel::SelectedRole});
    selectionEdited();
}

void RecordsTabModel::invertRecordSelection() {
    // The selectable records minus the selected ones: {a, b, c} with {a} selected becomes {b, c}.
    // With all of them selected nothing is left and the mode ends.
    QSet<QString> inverted = selectable_;
    inverted.subtract(selection_);
    selection_ = inverted;
    if (selection_.isEmpty())
        return exitSelectionMode();
    rows_.refreshRoles({RecordListModel::SelectedRole});
    selectionEdited();
}

QVariantList RecordsTabModel::menuEntries(const QString& id) const {
    QVariantList entries;
    const std::optional<RecordEntry> record = shownRecord(id);
    if (!record)
        return entries;
    const bool video = record->kind == RecordKind::video;
    // RecordActions decides which entries there are and in what order; here they only get a label,
    // an icon and the name that comes back to chooseMenuEntry().
    for (RecordMenuEntry entry : actions_.menuEntries(*record)) {
        QString label;
        const char* icon = "";
        switch (entry) {
        case RecordMenuEntry::retry:
            label = text(TextKey::recordsRetryTransfer);
            icon = "refresh";
            break;
        case RecordMenuEntry::cancelTransfer:
            label = text(TextKey::recordsCancelTransfer);
            icon = "cancel";
            break;
        case RecordMenuEntry::open:
            label = text(video ? TextKey::commonPlay : TextKey::commonOpen);
            icon = video ? "play_arrow" : "open_in_new";
            break;
        case RecordMenuEntry::save:
            label = text(TextKey::recordGroupSave);
            icon = "save_alt";
            break;
        case RecordMenuEntry::share:
            label = text(TextKey::recordGroupShare);
            icon = "share";
            break;
        case RecordMenuEntry::remove:
            label = text(TextKey::recordGroupDelete);
            icon = "delete";
            break;
        }
        entries.append(QVariantMap{{QStringLiteral("entry"), QString::fromLatin1(entryName(entry))},
                                   {QStringLiteral("label"), label},
                                   {QStringLiteral("icon"), QString::fromLatin1(icon)},
                                   {QStringLiteral("danger"), entry == RecordMenuEntry::remove}});
    }
    return entries;
}

void RecordsTabModel::chooseMenuEntry(const QString& id, const QString& entry) {
    // Looked up in the store and not in the rows, so a menu still works when its record has
    // meanwhile gone behind another chip.
    const RecordEntry* found = store_.findRecord(id);
    if (!found)
        return;
    // Copied before acting, because an action may change the store that the pointer leads into.
    const RecordEntry record = *found;
    if (entry == QLatin1String("retry"))
        actions_.retryRecordTransfer(record);
    else if (entry == QLatin1String("cancelTransfer"))
        actions_.cancelRecordTransfer(record);
    else if (entry == QLatin1String("open"))
        actions_.openRecord(record);
    else if (entry == QLatin1String("save"))
        actions_.saveRecord(record);
    else if (entry == QLatin1String("share"))
        actions_.shareRecord(record);
    else if (entry == QLatin1String("delete"))
        actions_.deleteRecord(record);
}

// Takes the task by value so that it lives in this coroutine for as long as it runs. Its result
// says whether the selection is done with; false or an exception leaves the selection standing, so
// the user can try again.
QCoro::Task<void> RecordsTabModel::runSelectionAction(QCoro::Task<bool> action) {
    const QPointer<RecordsTabModel> self(this);
    bool ends = false;
    try {
        ends = co_await action;
    } catch (const std::exception& error) {
        qCWarning(logInterface).noquote() << withError(
            QStringLiteral("An action on the selected records failed"), QString::fromUtf8(error.what()));
    }
    if (self && ends)
        exitSelectionMode();
}

void RecordsTabModel::saveSelectedRecords() {
    runSelectionAction(actions_.saveRecords(store_.recordsWithIds(selection_)));
}

void RecordsTabModel::shareSelectedRecords() {
    runSelectionAction(actions_.shareRecords(store_.recordsWithIds(selection_)));
}

void RecordsTabModel::deleteSelectedRecords() {
    runSelectionAction(actions_.deleteRecords(selection_));
}

// The id is taken by value because the coroutine may go on after the caller's string is gone.
QCoro::Task<QList<RecordEntry>> RecordsTabModel::dragRecords(QString id) {
    const std::optional<RecordEntry> dragged = shownRecord(id);
    if (!dragged || !hasCompleteMediaFile(*dragged))
        co_return {};
    // The dragged record is checked first and alone: without its file the drag carries nothing,
    // and the other files need no check.
    QCoro::Task<QList<RecordEntry>> checkingDragged = actions_.availableRecordFiles({*dragged});
    QList<RecordEntry> carried = co_await checkingDragged;
    if (carried.isEmpty())
        co_return carried;
    const QList<RecordEntry> selected = selectedRecords();
    addDraggedRecordToSelection(id);
    if (selected.size() < 2)
        co_return carried;
    QList<RecordEntry> others;
    // The dragged record is already in the result and is skipped here. Dragging a from the
    // selection {a, b, c} gives a first, then b and c as far as their files are available.
    for (const RecordEntry& record : selected)
        if (record.id != id && hasCompleteMediaFile(record))
            others.append(record);
    QCoro::Task<QList<RecordEntry>> checkingOthers = actions_.availableRecordFiles(others);
    carried.append(co_await checkingOthers);
    co_return carried;
}

void RecordsTabModel::startDrag(const QString& id, QQuickItem* source) {
    // Two states keep a second drag out: dragStarting_ while the files are checked, draggingId_
    // while the drag itself runs.
    if (dragStarting_ || !draggingId_.isEmpty() || !source)
        return;
    runDrag(id, source);
}

QCoro::Task<void> RecordsTabModel::runDrag(QString id, QPointer<QQuickItem> source) {
    const QPointer<RecordsTabModel> self(this);
    // A QCoro task runs at once up to its first wait, so this is set before startDrag() returns.
    dragStarting_ = true;
    QList<RecordEntry> carried;
    try {
        QCoro::Task<QList<RecordEntry>> checking = dragRecords(id);
        carried = co_await checking;
    } catch (const std::exception& error) {
        // A failed check leaves the list empty, which ends the drag below after dragStarting_ has
        // been cleared.
        qCWarning(logInterface).noquote() << withError(QStringLiteral("Could not check the files of a drag"),
                                                       QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    dragStarting_ = false;
    // A tile that went away while the files were checked ends the drag without items.
    if (carried.isEmpty() || !source)
        co_return;
    QList<QUrl> urls;
    for (const RecordEntry& record : carried)
        urls.append(QUrl::fromLocalFile(*actions_.recordMediaFile(record)));
    // Not deleted here: QDrag takes ownership of it in setMimeData().
    auto* data = new QMimeData();
    data->setUrls(urls);
    QDrag drag(source);
    drag.setMimeData(data);
    draggingId_ = id;
    Q_EMIT draggingChanged();
    // Runs its own event loop until the drop or the cancel, so the model can be destroyed
    // meanwhile and is checked once more before its members are used.
    drag.exec(Qt::CopyAction);
    if (!self)
        co_return;
    draggingId_.clear();
    Q_EMIT draggingChanged();
}

// The transfers' percentages of the shown records still open, each from the first session that holds
// it: walked from the transfers, which are few, never from the rows.
void RecordsTabModel::refreshProgress() {
    QHash<QString, int> percents;
    for (const SessionTransferProgress& session : progress_.state()) {
        for (auto found = session.progress.constBegin(); found != session.progress.constEnd(); ++found) {
            const RecordEntry* record = rows_.shownRecord(found.key());
            if (!record || !isOpenRecordStatus(record->status) || percents.contains(record->id))
                continue;
            // Clamped, then rounded to the nearest whole percent: 0.256 gives 26, and 1.3 gives
            // 100.
            percents.insert(record->id, int(std::floor(std::clamp(*found, 0.0, 1.0) * 100.0 + 0.5)));
        }
    }
    // Small steps often round to the same percent; the rows are then left alone.
    if (percents == percents_)
        return;
    QSet<QString> changed;
    // The default -1 lies outside 0 to 100, so a record that is new here counts as changed even at
    // 0.
    for (auto it = percents.constBegin(); it != percents.constEnd(); ++it)
        if (percents_.value(it.key(), -1) != it.value())
            changed.insert(it.key());
    // Records that lost their percentage must be redrawn too. From {a: 40, b: 70} to {a: 41, c: 0}
    // the changed rows are a, c and b.
    for (auto it = percents_.constBegin(); it != percents_.constEnd(); ++it)
        if (!percents.contains(it.key()))
            changed.insert(it.key());
    // Stored before the refresh, because the rows read their progress back from percents_.
    percents_ = std::move(percents);
    rows_.refreshRows(changed, {RecordListModel::ProgressRole});
}
