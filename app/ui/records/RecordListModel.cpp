/*
 * Feeds the views from one sorted list of entries. A view's data call works out a role from the
 * entry at its row and asks the context callbacks for what the entry lacks, such as selection or
 * transfer progress. Those answers are not stored, so when they change a refresh method has to
 * announce the roles. A new list is merged into the rows, after which the id index used by the
 * lookups is rebuilt.
 */
#include "ui/records/RecordListModel.h"

#include "captures/records/RecordTransitions.h"
#include "i18n/AppLocale.h"
#include "i18n/Translations.h"
#include "ui/records/RecordTexts.h"

#include <QUrl>

namespace {

// The store's order: newest requestedAt first, equal times by id.
bool comesBefore(const RecordEntry& a, const RecordEntry& b) {
    // The merge in update relies on this being the order of both lists. When neither of two
    // entries comes before the other, they have the same time and id and count as the same record.
    if (a.requestedAt != b.requestedAt)
        return a.requestedAt > b.requestedAt;
    return a.id < b.id;
}

} // namespace

QString recordThumbnailSource(const RecordEntry& record) {
    // A photo is its own thumbnail; a video needs its poster file and has no source until there is
    // one.
    const std::optional<QString>& file =
        record.kind == RecordKind::photo ? record.mediaFileName : record.posterFileName;
    if (!file)
        return QString();
    // Percent-encoding also escapes slashes in the file name, so the slash after the id stays the
    // divider that the image provider splits at.
    return QStringLiteral("image://recordthumbs/") + record.id + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(*file));
}

RecordListModel::RecordListModel(Context context, QObject* parent)
    : QAbstractListModel(parent)
    , context_(std::move(context)) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    return {{IdRole, "recordId"},         {IsVideoRole, "isVideo"},
            {StatusRole, "status"},       {StatusLabelRole, "statusLabel"},
            {TitleRole, "title"},         {GridTitleRole, "gridTitle"},
            {TopLineRole, "topLine"},     {SubtitleRole, "subtitle"},
            {InErrorRole, "inError"},     {InProgressRole, "inProgress"},
            {TerminalRole, "terminal"},   {HasFileRole, "hasFile"},
            {HasMenuRole, "hasMenu"},     {DurationTextRole, "durationText"},
            {ExtensionRole, "extension"}, {ThumbnailRole, "thumbnail"},
            {ProgressRole, "progress"},   {SelectedRole, "selected"}};
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const RecordEntry& record = rows_.at(index.row());
    const RecordStatus status = effectiveRecordStatus(record);
    switch (role) {
    case IdRole:
        return record.id;
    case IsVideoRole:
        return record.kind == RecordKind::video;
    case StatusRole:
        return QString::fromLatin1(nameOf(status));
    case StatusLabelRole:
        return recordStatusLabel(status);
    case TitleRole:
        return recordTitle(record);
    case GridTitleRole:
        return isRecordInError(record) ? recordStatusLabel(status) : recordTitle(record);
    case TopLineRole:
        // Records in error leave this line empty, because the grid title already carries their
        // status label.
        if (isRecordInError(record))
            return QString();
        return status == RecordStatus::complete && record.fileSize ? formatFileSize(*record.fileSize)
                                                                   : recordStatusLabel(status);
    case SubtitleRole:
        return recordSubtitle(record, context_.groupName(record), languageTag(displayedAppLocale()));
    case InErrorRole:
        return isRecordInError(record);
    case InProgressRole:
        return isOpenRecordStatus(status);
    case TerminalRole:
        return isTerminalRecord(record);
    case HasFileRole:
        return hasCompleteMediaFile(record);
    case HasMenuRole:
        return context_.hasMenu(record);
    case DurationTextRole:
        return record.kind == RecordKind::video && record.durationMs ? formatClipDuration(*record.durationMs)
                                                                     : QString();
    case ExtensionRole:
        return fileExtensionLabel(record.mediaFileName);
    case ThumbnailRole:
        return recordThumbnailSource(record);
    case ProgressRole: {
        // 45 percent becomes 0.45. The -1 keeps "no transfer" apart from a transfer that stands at
        // 0.
        const std::optional<int> percent = context_.percent(record.id);
        return percent ? *percent / 100.0 : -1.0;
    }
    case SelectedRole:
        return context_.selected(record.id);
    default:
        return {};
    }
}

void RecordListModel::update(const QList<RecordEntry>& next, bool reset) {
    const int before = int(rows_.size());
    if (reset || rows_.isEmpty() || next.isEmpty()) {
        beginResetModel();
        rows_ = next;
        endResetModel();
    } else {
        // At the top of each round the first i rows already equal the first j entries of next.
        // With rows A, C, D and next A, B, D in that order: A matches, B is inserted before C, C
        // is removed, and D matches. A record whose requestedAt changed is removed at one place
        // and inserted at another.
        qsizetype i = 0, j = 0;
        while (i < rows_.size() || j < next.size()) {
            if (j == next.size() || (i < rows_.size() && comesBefore(rows_.at(i), next.at(j)))) {
                // Neighbouring rows that are gone are gathered into one removal. i stays put,
                // since the following row slides into its place.
                qsizetype end = i + 1;
                while (end < rows_.size() && (j == next.size() || comesBefore(rows_.at(end), next.at(j))))
                    ++end;
                beginRemoveRows({}, int(i), int(end - 1));
                rows_.remove(i, end - i);
                endRemoveRows();
            } else if (i == rows_.size() || comesBefore(next.at(j), rows_.at(i))) {
                qsizetype end = j + 1;
                while (end < next.size() && (i == rows_.size() || comesBefore(next.at(end), rows_.at(i))))
                    ++end;
                // The views must hear the final positions before rows_ changes. Two new entries at
                // i = 1 are announced as rows 1 to 2.
                beginInsertRows({}, int(i), int(i + (end - j) - 1));
                for (qsizetype k = j; k < end; ++k)
                    rows_.insert(i + (k - j), next.at(k));
                endInsertRows();
                i += end - j;
                j = end;
            } else {
                // The same record stands on both sides; the views are told only when its content
                // differs.
                if (!(rows_.at(i) == next.at(j))) {
                    rows_[i] = next.at(j);
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
                }
                ++i;
                ++j;
            }
        }
    }
    // Positions have shifted, so the index is rebuilt before countChanged, whose listeners may
    // look up rows by id. Equal numbers of insertions and removals emit no countChanged.
    indexRows();
    if (before != rows_.size())
        Q_EMIT countChanged();
}

void RecordListModel::replaceRow(int row, const RecordEntry& record) {
    // The row must exist, and the record must keep its id and requestedAt: neither the order nor
    // the id index is renewed here.
    rows_[row] = record;
    Q_EMIT dataChanged(index(row), index(row));
}

std::optional<int> RecordListModel::rowOf(const QString& id) const {
    const auto found = rowById_.constFind(id);
    return found == rowById_.constEnd() ? std::nullopt : std::optional(*found);
}

const RecordEntry* RecordListModel::shownRecord(const QString& id) const {
    const std::optional<int> row = rowOf(id);
    // The pointer leads into rows_, so it must not be kept across an update.
    return row ? &rows_.at(*row) : nullptr;
}

void RecordListModel::indexRows() {
    rowById_.clear();
    rowById_.reserve(rows_.size());
    for (int row = 0; row < rows_.size(); ++row)
        rowById_.insert(rows_.at(row).id, row);
}

void RecordListModel::refreshRoles(const QList<int>& roles) {
    // Without rows there is no last index to name in the signal.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), roles);
}

void RecordListModel::refreshRows(const QSet<QString>& ids, const QList<int>& roles) {
    // Ids that are not shown are skipped, so callers may pass ids from outside the current group.
    for (const QString& id : ids)
        if (const std::optional<int> row = rowOf(id))
            Q_EMIT dataChanged(index(*row), index(*row), roles);
}
