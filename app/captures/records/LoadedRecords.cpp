#include "captures/records/LoadedRecords.h"

#include "captures/records/RecordTransitions.h"
#include "captures/records/RecordsFolder.h"
#include "captures/records/RecordsIndexLoader.h"
#include "core/Slices.h"

#include <QPromise>
#include <QThreadPool>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What reconciling a run of entries found: the ids to drop, the entries changed and the posters named.
struct Reconciled {
    QStringList dropped;
    QList<RecordEntry> changed;
    QSet<QString> posters;
    int expired = 0;
    int missing = 0;
};

// A store of fewer entries is reconciled on one thread.
constexpr qsizetype slicedFrom = 4096;

// Reconciles the entries where they stand: canceled ones are listed to drop (and left for the caller to
// remove), open ones fail, complete ones whose media file is gone become missingFile.
void reconcile(std::span<RecordEntry> entries, const QSet<QString>& present, const RecordsFolder& folder,
               Reconciled& found) {
    for (RecordEntry& entry : entries) {
        if (entry.status == RecordStatus::canceled) {
            found.dropped.append(entry.id);
            continue;
        }
        if (isOpenRecordStatus(entry.status)) {
            entry = entry.copyWith(RecordStatus::failed, {.errorCode = QStringLiteral("transfer-expired")});
            found.changed.append(entry);
            ++found.expired;
        } else if (entry.status == RecordStatus::complete && entry.mediaFileName &&
                   !present.contains(*entry.mediaFileName) &&
                   !folder.recordFileExists(*entry.mediaFileName)) {
            entry = entry.copyWith(RecordStatus::missingFile);
            found.changed.append(entry);
            ++found.missing;
        }
        if (entry.posterFileName)
            found.posters.insert(*entry.posterFileName);
    }
}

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
    QList<RecordEntry>& entries = load.entries;
    // The checks of the entries are independent: with many records, several threads share them.
    const int slices = entries.size() < slicedFrom ? 1 : 8;
    std::vector<Reconciled> found(static_cast<size_t>(slices));
    RecordEntry* const each = entries.data();
    runOnSlices(entries.size(), slices, [&](int slice, qsizetype begin, qsizetype end) {
        reconcile({each + begin, each + end}, present, folder, found[size_t(slice)]);
    });
    for (const Reconciled& part : found) {
        result.dropped.append(part.dropped);
        result.changed.append(part.changed);
        result.posters.unite(part.posters);
        result.expired += part.expired;
        result.missing += part.missing;
    }
    if (!result.dropped.isEmpty())
        entries.removeIf([](const RecordEntry& entry) { return entry.status == RecordStatus::canceled; });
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
