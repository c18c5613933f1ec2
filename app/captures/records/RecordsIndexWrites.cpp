/*
 * Gathers the index file changes that are owed in memory and saves them as one batch on a single
 * worker thread. write and drop move an id between the two pending collections,
 * persistRecordChanges empties both and waits for the loader, and after a failure it puts back
 * whatever no newer change has replaced.
 */
#include "captures/records/RecordsIndexWrites.h"

#include "core/async/WorkerTask.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>

namespace {

// One thread: the index files are written in the order their changes were made.
QThreadPool& recordsIndexWriter() {
    static WorkerPool pool(QStringLiteral("RecordsIndexWriter"), 1);
    return pool;
}

} // namespace

RecordsIndexWrites::RecordsIndexWrites(const QString& recordsDirectory)
    : index_(recordsDirectory) {}

void RecordsIndexWrites::write(const RecordEntry& entry) {
    pendingDeletions_.remove(entry.id);
    pendingWrites_.insert(entry.id, entry);
}

void RecordsIndexWrites::drop(const QString& id) {
    pendingWrites_.remove(id);
    pendingDeletions_.insert(id);
}

QCoro::Task<void> RecordsIndexWrites::persistRecordChanges() {
    const QPointer<RecordsIndexWrites> self(this);
    const QHash<QString, RecordEntry> writes = std::exchange(pendingWrites_, {});
    const QSet<QString> deletions = std::exchange(pendingDeletions_, {});
    // The lambda holds its own copies of the loader and both batches, so the worker does not touch
    // this object, which may be destroyed meanwhile.
    QFuture<void> writing = runInWorker(&recordsIndexWriter(), [index = index_, writes, deletions] {
        index.writeRecordIndex(writes.values(), deletions.values());
    });
    try {
        co_await writing;
    } catch (...) {
        if (self) {
            // An id dropped during the wait is not written again, or its file would return.
            for (auto entry = writes.cbegin(); entry != writes.cend(); ++entry)
                if (!pendingWrites_.contains(entry.key()) && !pendingDeletions_.contains(entry.key()))
                    pendingWrites_.insert(entry.key(), entry.value());
            for (const QString& id : deletions)
                if (!pendingWrites_.contains(id))
                    pendingDeletions_.insert(id);
        }
        throw;
    }
}
