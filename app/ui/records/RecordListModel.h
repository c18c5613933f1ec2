#pragma once

#include "captures/records/RecordEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <QSet>
#include <functional>
#include <optional>

// The shown records as rows for the grid and the list, with everything a tile draws derived from the
// entry. Updates keep the rows that stay: both the old and the new list follow the store's order, so
// one walk over both finds the removed, inserted and changed rows and the views keep their places.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Records tab makes its rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IsVideoRole,
        StatusRole, // the effective status as its value name
        StatusLabelRole,
        TitleRole,     // recordTitle
        GridTitleRole, // the status label for records in error, else recordTitle
        TopLineRole,
        SubtitleRole,
        InErrorRole,
        InProgressRole,
        TerminalRole,
        HasFileRole,
        HasMenuRole,
        DurationTextRole, // "" unless a video with a known duration
        ExtensionRole,    // the extension label of the title
        ThumbnailRole,    // the image provider's source without the width, "" without one
        ProgressRole,     // 0..1, -1 when no session holds the record
        SelectedRole,
    };
    Q_ENUM(Role)

    // What the rows read beyond the entry: the group name for the subtitle, the transfer percentage,
    // whether a menu exists and whether the record is selected.
    struct Context {
        std::function<std::optional<QString>(const RecordEntry&)> groupName;
        std::function<std::optional<int>(const QString& id)> percent;
        std::function<bool(const RecordEntry&)> hasMenu;
        std::function<bool(const QString& id)> selected;
    };

    explicit RecordListModel(Context context, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }
    const QList<RecordEntry>& rows() const { return rows_; }
    // The row of the record with that id, nothing when it is not shown.
    std::optional<int> rowOf(const QString& id) const;
    // The shown record with that id, null when it is not shown.
    const RecordEntry* shownRecord(const QString& id) const;

    // Brings the rows to the new list; a reset when asked (another group) or when the rows were empty.
    void update(const QList<RecordEntry>& next, bool reset);
    // The record of that row changed, and nothing else: its place stays.
    void replaceRow(int row, const RecordEntry& record);
    // Every row's value of these roles may have changed.
    void refreshRoles(const QList<int>& roles);
    // The rows of these ids changed in these roles.
    void refreshRows(const QSet<QString>& ids, const QList<int>& roles);

Q_SIGNALS:
    void countChanged();

private:
    void indexRows();

    Context context_;
    QList<RecordEntry> rows_;
    QHash<QString, int> rowById_;
};

// The thumbnail source of a record for the image provider, "" when it has no file to show.
QString recordThumbnailSource(const RecordEntry& record);
