#pragma once

#include "captures/records/RecordsNotifier.h"
#include "ui/records/RecordServices.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

// The entries of a record's menu, in the order shown.
enum class RecordMenuEntry { retry, cancelTransfer, open, save, share, remove };

// What the user can do with records: open, save, share and delete one record or a selection, and retry
// or cancel a record's arriving transfer. Every file action first re-checks through the store that the
// media file is there (a record whose file went becomes missingFile on the way); the checks and copies
// of a selection run one after another, and one that fails does not stop the rest. Outcomes reach the
// user as messages through the services. Runs on the UI thread.
class RecordActions {
public:
    RecordActions(RecordsNotifier& store, RecordServices& services,
                  std::function<Instant()> now = &Instant::nowUtc);

    // The first receiving lease whose transfers hold the record.
    std::optional<ArtifactTransferLease> receivingLeaseForRecord(const RecordEntry& record) const;
    bool canRetryRecordTransfer(const RecordEntry& record) const;
    bool canCancelRecordTransfer(const RecordEntry& record) const;
    // The menu of a record, empty when it offers nothing.
    QList<RecordMenuEntry> menuEntries(const RecordEntry& record) const;
    // The absolute path of the record's media file; none without a media file name.
    std::optional<QString> recordMediaFile(const RecordEntry& record) const;

    // The records whose media file is there, in order, checked one after another.
    QCoro::Task<QList<RecordEntry>> availableRecordFiles(QList<RecordEntry> records);

    QCoro::Task<void> openRecord(RecordEntry record);
    QCoro::Task<void> saveRecord(RecordEntry record);
    QCoro::Task<void> shareRecord(RecordEntry record);
    QCoro::Task<void> deleteRecord(RecordEntry record);
    QCoro::Task<void> retryRecordTransfer(RecordEntry record);
    QCoro::Task<void> cancelRecordTransfer(RecordEntry record);

    // The selection's actions; each yields whether selection mode ends afterwards.
    QCoro::Task<bool> saveRecords(QList<RecordEntry> selected);
    QCoro::Task<bool> shareRecords(QList<RecordEntry> selected);
    QCoro::Task<bool> deleteRecords(QSet<QString> selected);

private:
    // Copies the media file to the destination through a temporary file beside it, replacing what is
    // there; false (logged) on any failure.
    QCoro::Task<bool> copyMediaFile(QString source, QString destination);
    void showApiError(const std::exception& error);

    RecordsNotifier& store_;
    RecordServices& services_;
    std::function<Instant()> now_;
};
