#pragma once

#include "captures/records/RecordEntry.h"
#include "captures/records/RecordsFolder.h"

#include <QList>
#include <QString>

// The outcome of reading the index: the good entries (newest first) and whether any index file had to be
// skipped as unreadable.
struct RecordIndexLoad {
    QList<RecordEntry> entries;
    bool hadErrors = false;
};

// The index: one file "<id>.json" per record in the folder ".metadata". Each file is written as
// "<id>.json.part", flushed to disk and renamed over the old one, so a kill at any instant leaves either
// the old or the new content and at most a part file, which the next load deletes.
class RecordsIndexLoader {
public:
    explicit RecordsIndexLoader(const QString& recordsDirectory);

    // The index folder, created (with the records folder) when missing and checked to lie inside it.
    QString ensureIndexFolder() const;

    // Reads every index file; a bad one is skipped and sets hadErrors. Safe to run on a worker thread.
    RecordIndexLoad loadRecordIndex() const;

    // Writes each entry's file, then deletes the files of the removed ids. The first error stops the
    // write; files already moved into place or deleted stay so.
    void writeRecordIndex(const QList<RecordEntry>& entries, const QList<QString>& removedIds) const;

    // The largest index file that is read.
    static constexpr qint64 maxIndexFileBytes = 65'536;

private:
    RecordsFolder folder_;
};
