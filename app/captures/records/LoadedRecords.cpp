#include "captures/records/LoadedRecords.h"

#include "captures/records/RecordTransitions.h"
#include "captures/records/RecordsFolder.h"
#include "captures/records/RecordsIndexLoader.h"

#include <QPromise>
#include <QThreadPool>
#include <thread>
#include <utility>

namespace {

// The index, and beside it the listing of the records folder (interrupted uploads deleted, the media
// files that are there), then the reconciliation of the two and the look-ups by id. One listing answers
// for every media file that is there (present); only the others are asked about one by one.
void loadAndReconcile(const QString& recordsDirectory, LoadedRecords& result, QSet<QString>& present) {
    const RecordsFolder folder(recordsDirectory);
    folder.ensureRecordsFolder();
    std::exception_ptr listingError;
    std::thread listing([&] {
        try {
            result.staleUploads = folder.deleteStaleUploadTemps(&present);
        } catch (...) {
            listingError = std::current_exception();
        }
    });
    RecordIndexLoad load;
    try {
        load = RecordsIndexLoader(recordsDirectory).loadRecordIndex();
    } catch (...) {
        listing.join();
        throw;
    }
    listing.join();
    if (listingError)
        std::rethrow_exception(listingError);
    result.hadErrors = load.hadErrors;
    // Reconciled where they stand: the kept entries move up over the dropped ones.
    QList<RecordEntry>& entries = load.entries;
    RecordEntry* const each = entries.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        RecordEntry& entry = each[i];
        if (entry.status == RecordStatus::canceled) {
            result.dropped.append(entry.id);
            continue;
        }
        if (isOpenRecordStatus(entry.status)) {
            entry = entry.copyWith(RecordStatus::failed, {.errorCode = QStringLiteral("transfer-expired")});
            result.changed.append(entry);
            ++result.expired;
        } else if (entry.status == RecordStatus::complete && entry.mediaFileName &&
                   !present.contains(*entry.mediaFileName) &&
                   !folder.recordFileExists(*entry.mediaFileName)) {
            entry = entry.copyWith(RecordStatus::missingFile);
            result.changed.append(entry);
            ++result.missing;
        }
        if (entry.posterFileName)
            result.posters.insert(*entry.posterFileName);
        if (kept != i)
            each[kept] = std::move(entry);
        ++kept;
    }
    entries.resize(kept);
    result.entries = std::move(entries);
    result.positionById.reserve(result.entries.size());
    for (int i = 0; i < result.entries.size(); ++i)
        result.positionById.insert(result.entries.at(i).id, i);
}

} // namespace

QFuture<std::shared_ptr<LoadedRecords>> LoadedRecords::readOnWorker(const QString& recordsDirectory) {
    using Loaded = std::shared_ptr<LoadedRecords>;
    auto promise = std::make_shared<QPromise<Loaded>>();
    QFuture<Loaded> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, recordsDirectory] {
        auto result = std::make_shared<LoadedRecords>();
        // Freed once the result is handed over: a hundred thousand names take a while to free.
        QSet<QString> present;
        try {
            loadAndReconcile(recordsDirectory, *result, present);
        } catch (...) {
            result->error = std::current_exception();
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}
