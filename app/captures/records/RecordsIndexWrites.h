#pragma once

#include "captures/records/RecordEntry.h"
#include "captures/records/RecordsIndexLoader.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The index files the records store owes: the entries whose file is to be written and the ids whose
// file is to go, until persistRecordChanges writes them. An id is owed one or the other, never both.
class RecordsIndexWrites : public QObject {
public:
    explicit RecordsIndexWrites(const QString& recordsDirectory);

    // The entry's file is to be written (and no longer deleted).
    void write(const RecordEntry& entry);
    // The record's file is to be deleted (and no longer written).
    void drop(const QString& id);
    bool isDirty() const { return !pendingWrites_.isEmpty() || !pendingDeletions_.isEmpty(); }

    // Writes what is owed on the index writer's one thread. Each index file is flushed to disk, and so is
    // its folder: while uploads are being written that waits for the disk for tens of milliseconds, which
    // the event loop must not. The changes are taken out while they are written; when the writing fails
    // they are owed again, behind any made meanwhile.
    QCoro::Task<void> persistRecordChanges();

private:
    RecordsIndexLoader index_;
    QHash<QString, RecordEntry> pendingWrites_;
    QSet<QString> pendingDeletions_;
};
