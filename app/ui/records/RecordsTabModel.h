#pragma once

#include "captures/records/RecordsNotifier.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/DeviceType.h"
#include "core/QmlSingleton.h"
#include "core/SettingsNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/HomeTabNotifier.h"
#include "ui/records/RecordActions.h"
#include "ui/records/RecordGroups.h"
#include "ui/records/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>

// The Records tab (the QML singleton RecordsTab): the records grouped by the device that captured them,
// the device chips, the grid or list rows, selection mode with its bar, and each record's menu. The
// actions themselves are RecordActions'.
class RecordsTabModel : public QObject, public QmlSingleton<RecordsTabModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecordsTab)
    QML_SINGLETON
    Q_PROPERTY(bool initialized READ initialized NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool gridView READ gridView NOTIFY settingsChanged)
    Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY settingsChanged)
    Q_PROPERTY(RecordListModel* records READ records CONSTANT)
    // {index (-1: the leading chip), label, deviceType (a DeviceType name, empty for none), selected}
    Q_PROPERTY(QVariantList chips READ chips NOTIFY groupsChanged)
    Q_PROPERTY(int selectedGroupIndex READ selectedGroupIndex NOTIFY groupsChanged)
    Q_PROPERTY(bool selectEnabled READ selectEnabled NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY selectionChanged)
    Q_PROPERTY(bool canSaveSelection READ canSaveSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool canDeleteSelection READ canDeleteSelection NOTIFY selectionChanged)
    // The record whose tile a running drag started from, "" when none runs.
    Q_PROPERTY(QString draggingId READ draggingId NOTIFY draggingChanged)

public:
    RecordsTabModel(RecordsNotifier& store, RecordServices& services, SettingsNotifier& settings,
                    FavoriteDevicesNotifier& favorites, TransferProgressNotifier& progress,
                    HomeTabNotifier& homeTab, DeviceType thisDeviceType, QObject* parent = nullptr);

    bool initialized() const { return store_.initialized().state(); }
    bool failed() const { return failed_; }
    bool gridView() const { return settings_.state().gridView; }
    bool filePreviews() const { return settings_.state().filePreviews; }
    RecordListModel* records() { return &rows_; }
    QVariantList chips() const;
    int selectedGroupIndex() const { return groupIndex_; }
    bool selectEnabled() const { return !selectionMode_ && !selectable_.isEmpty(); }
    bool selectionMode() const { return selectionMode_; }
    int selectedCount() const { return selectionMode_ ? int(selection_.size()) : shownSelected_; }
    int totalCount() const { return selectionMode_ ? int(selectable_.size()) : shownTotal_; }
    bool canSaveSelection() const;
    bool canDeleteSelection() const;
    const QList<RecordDeviceGroup>& groups() const { return groups_; }
    const QSet<QString>& selection() const { return selection_; }
    RecordActions& actions() { return actions_; }

    // The chip at that position, -1 for the leading chip.
    Q_INVOKABLE void selectGroup(int index);
    Q_INVOKABLE void enterSelectionMode(const QString& id = QString());
    Q_INVOKABLE void exitSelectionMode();
    Q_INVOKABLE void toggleRecordSelection(const QString& id);
    Q_INVOKABLE void handleRecordTap(const QString& id);
    Q_INVOKABLE void handleRecordLongPress(const QString& id);
    Q_INVOKABLE void addDraggedRecordToSelection(const QString& id);
    Q_INVOKABLE void selectAllRecords();
    Q_INVOKABLE void invertRecordSelection();
    // The record's menu: {entry (retry, cancelTransfer, open, save, share, delete), label, icon, danger}.
    Q_INVOKABLE QVariantList menuEntries(const QString& id) const;
    Q_INVOKABLE void chooseMenuEntry(const QString& id, const QString& entry);
    Q_INVOKABLE void saveSelectedRecords();
    Q_INVOKABLE void shareSelectedRecords();
    Q_INVOKABLE void deleteSelectedRecords();

    // The records a drag of this tile carries, checked one after another: the dragged record first, then
    // in selection mode the other selected records with a file. Empty when the dragged one has none.
    QCoro::Task<QList<RecordEntry>> dragRecords(QString id);
    // Drags the tile's files out of the window as a copy ("text/uri-list"); nothing while a drag runs.
    Q_INVOKABLE void startDrag(const QString& id, QQuickItem* source);
    QString draggingId() const { return draggingId_; }

Q_SIGNALS:
    void stateChanged();
    void settingsChanged();
    void groupsChanged();
    void selectionChanged();
    // Every change of selection mode, for the home shell's action button.
    void selectionModeChanged(bool on);
    void draggingChanged();

private:
    void rebuild(bool reset = false);
    bool followReplacement(const RecordReplacement& replacement);
    void rowsChanged(bool selectableMoved);
    void setSelectionMode(bool on);
    void selectionEdited();
    void refreshProgress();
    QList<RecordEntry> selectedRecords() const;
    std::optional<RecordEntry> shownRecord(const QString& id) const;
    QCoro::Task<void> watchStartup();
    QCoro::Task<void> refreshAvailability();
    QCoro::Task<void> runSelectionAction(QCoro::Task<bool> action);
    QCoro::Task<void> runDrag(QString id, QPointer<QQuickItem> source);

    RecordsNotifier& store_;
    RecordServices& services_;
    SettingsNotifier& settings_;
    FavoriteDevicesNotifier& favorites_;
    TransferProgressNotifier& progress_;
    HomeTabNotifier& homeTab_;
    DeviceType thisDeviceType_;
    RecordActions actions_;
    RecordListModel rows_;
    QList<RecordDeviceGroup> groups_;
    RecordGroupChoice choice_;
    QSet<QString> selectable_;
    QSet<QString> selection_;
    QHash<QString, int> percents_;
    HomeTab lastTab_;
    int groupIndex_ = -1;
    bool selectionMode_ = false;
    int shownSelected_ = 0;
    int shownTotal_ = 0;
    bool failed_ = false;
    bool filePreviews_ = true;
    bool dragStarting_ = false;
    QString draggingId_;
};
