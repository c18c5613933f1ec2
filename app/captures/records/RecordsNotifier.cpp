/*
 * Keeps the records in memory, newest first, with a map from id to position, and saves their
 * changes to the index files. Construction starts a load on a worker, after which the index is
 * reconciled, the list is published and ready_ completes. Later changes go through
 * enqueueRecordsOperation: an operation looks at the entry as it is when its turn comes, changes
 * the state and the owed index writes, and waits for persistRecordChanges. The list and the
 * position map must change together, which replaceRecordAt and rebuildRecordIndex take care of.
 */
#include "captures/records/RecordsNotifier.h"

#include "captures/Loggers.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordTransitions.h"
#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

QCoro::Task<void> yieldToEventLoop() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// The statuses whose records deleteFinishedRecords may remove; it skips a record in any other
// status.
bool isFinished(RecordStatus status) {
    return status == RecordStatus::complete || status == RecordStatus::failed ||
           status == RecordStatus::missingFile || status == RecordStatus::canceled;
}

// The await does not suspend, but it makes this function a coroutine: the error is kept in the
// task and reaches the caller at its co_await instead of being thrown by the call itself.
template <typename T> QCoro::Task<T> failedTask(std::exception_ptr error) {
    co_await std::suspend_never();
    std::rethrow_exception(error);
}

} // namespace

RecordsNotifier::RecordsNotifier(const QString& recordsDirectory, const QString& captureTempDirectory,
                                 std::function<QCoro::Task<void>()> frameDrawn, QObject* parent)
    : Notifier<QList<RecordEntry>>({}, parent)
    , folder_(recordsDirectory)
    , indexWrites_(recordsDirectory)
    , captureTemp_(captureTempDirectory) {
    initializeRecords(std::move(frameDrawn));
}

// Whoever still waits for ready_ gets an error instead of waiting for a store that is gone.
RecordsNotifier::~RecordsNotifier() {
    ready_.fail(std::make_exception_ptr(std::runtime_error("The records store closed")));
}

QCoro::Task<void> RecordsNotifier::initializeRecords(std::function<QCoro::Task<void>()> frameDrawn) {
    const QPointer<RecordsNotifier> self(this);
    // A copy, because the catch block below may run after the store was destroyed, when the member
    // can no longer be used.
    Completion ready = ready_;
    try {
        if (frameDrawn)
            co_await frameDrawn();
        else
            co_await yieldToEventLoop();
        // The store may be destroyed during a wait, so self is checked before members are used
        // again.
        if (!self)
            co_return;
        QFuture<std::shared_ptr<LoadedRecords>> loading = LoadedRecords::readOnWorker(folder_.path());
        std::shared_ptr<LoadedRecords> loaded = co_await loading;
        if (!self)
            co_return;
        // The worker hands its failure back as a value. Thrown again here, it is logged and fails
        // ready in the same way as an error in the later steps.
        if (loaded->error)
            std::rethrow_exception(loaded->error);
        // Must be set before reconcileRecords runs, which reads it to decide whether posters may
        // be deleted.
        indexLoadHadErrors_ = loaded->hadErrors;
        QCoro::Task<void> reconciling = reconcileRecords(std::move(loaded));
        co_await reconciling;
        if (!self)
            co_return;
        const int purged = captureTemp_.purgeCaptureTemp(Instant::nowUtc());
        if (purged > 0)
            qCInfo(logRecordsProvider).noquote() << "Deleted" << purged << "old capture files";
        if (!disposed_)
            initialized_->markInitialized();
        ready.complete();
    } catch (...) {
        qCCritical(logRecordsProvider).noquote() << withError(QStringLiteral("Records initialization failed"),
                                                              errorText(std::current_exception()));
        ready.fail(std::current_exception());
    }
}

// Brings the index files into line with what the load found, then publishes the entries. When the
// index cannot be written the error leaves before setState, so the initialization fails and no
// loaded entry becomes visible.
QCoro::Task<void> RecordsNotifier::reconcileRecords(std::shared_ptr<LoadedRecords> loaded) {
    if (loaded->staleUploads > 0)
        qCInfo(logRecordsProvider).noquote()
            << "Deleted" << loaded->staleUploads << "interrupted upload files";
    for (const QString& id : loaded->dropped)
        indexWrites_.drop(id);
    for (const RecordEntry& entry : loaded->changed)
        indexWrites_.write(entry);
    const qsizetype dropped = loaded->dropped.size();
    if (dropped + loaded->expired + loaded->missing > 0) {
        qCInfo(logRecordsProvider).noquote() << "Reconciled records: dropped" << dropped << "expired"
                                             << loaded->expired << "missing" << loaded->missing;
        QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
        co_await persisting;
    }
    // When an index file was skipped as unreadable, the loaded poster names may lack that record's
    // poster, which would then be deleted as an orphan.
    if (!indexLoadHadErrors_) {
        const int orphans = folder_.deleteOrphanPosters(loaded->posters);
        if (orphans > 0)
            qCInfo(logRecordsProvider).noquote() << "Deleted" << orphans << "orphan posters";
    }
    if (disposed_)
        co_return;
    lastReplacement_.reset();
    positionById_ = std::move(loaded->positionById);
    setState(std::move(loaded->entries));
}

// Repeating a request is harmless: the same id with the same kind, quality and fingerprint returns
// the existing record and writes nothing. A difference in one of these three is a conflict, while
// the alias and the webcam name are not compared.
QCoro::Task<RecordEntry> RecordsNotifier::createRequestedRecord(std::optional<QString> captureAlias,
                                                                std::optional<QString> captureFingerprint,
                                                                QString id, RecordKind kind,
                                                                CaptureQuality quality,
                                                                std::optional<QString> webcamName) {
    // The arguments are captured by copy because the operation may still be waiting in the queue
    // when this call has returned.
    return enqueueRecordsOperation<RecordEntry>([=, this]() -> QCoro::Task<RecordEntry> {
        const auto found = positionById_.constFind(id);
        if (found != positionById_.constEnd()) {
            const RecordEntry& existing = state().at(*found);
            if (existing.kind == kind && existing.quality == quality &&
                existing.captureFingerprint == captureFingerprint)
                co_return existing;
            throw RecordOperationError(RecordOperationCode::conflict);
        }
        const RecordEntry entry = newRequestedRecord(id, kind, quality, Instant::nowUtc(), captureFingerprint,
                                                     captureAlias, webcamName);
        QList<RecordEntry> list = state();
        // The same order as the index loader's, which the list must already have for the binary
        // search to work. With (30, x), (20, a), (20, c) in the list, a new (20, b) comes after
        // the first two and gets position 2.
        const auto position = std::partition_point(list.begin(), list.end(), [&](const RecordEntry& other) {
            return other.requestedAt > entry.requestedAt ||
                   (other.requestedAt == entry.requestedAt && other.id < entry.id);
        });
        list.insert(position, entry);
        indexWrites_.write(entry);
        rebuildRecordIndex(list);
        // The record is already in the state here. If the write fails the caller gets the error,
        // but the record stays listed and its file stays owed, to be written by the next persist.
        QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
        co_await persisting;
        co_return entry;
    });
}

QCoro::Task<RecordEntry> RecordsNotifier::transitionRecord(QString id, RecordStatus next,
                                                           RecordTransitionValues values, bool tolerant) {
    // Completing and marking missing belong to the verified commit and the media checks; refused unqueued.
    if (next == RecordStatus::complete || next == RecordStatus::missingFile)
        return failedTask<RecordEntry>(
            std::make_exception_ptr(RecordOperationError(RecordOperationCode::invalidState)));
    return enqueueRecordsOperation<RecordEntry>([=, this]() -> QCoro::Task<RecordEntry> {
        // Looked up inside the operation, since operations ahead in the queue may have moved,
        // changed or removed the record.
        const int position = indexOfRecord(id);
        const RecordEntry entry = state().at(position);
        if (!canTransitionRecord(entry, next)) {
            // A tolerant caller that comes too late gets the current entry back unchanged, and
            // nothing is written.
            if (tolerant && isStaleRecordTransition(entry, next))
                co_return entry;
            qCWarning(logRecordsProvider).noquote()
                << QStringLiteral("Rejected an invalid Record transition: id=%1, current=%2, next=%3")
                       .arg(id, nameOf(entry.status), nameOf(next));
            throw RecordOperationError(RecordOperationCode::invalidState);
        }
        RecordChanges changes;
        // Assigns only values that are present, so a field the caller left out stays as
        // RecordChanges was constructed and is not overwritten with an empty value.
        auto given = [](auto& field, const auto& value) {
            if (value)
                field = value;
        };
        given(changes.width, values.width);
        given(changes.height, values.height);
        given(changes.fileSize, values.fileSize);
        given(changes.sha256, values.sha256);
        given(changes.capturedAt,
              values.capturedAt ? std::optional(values.capturedAt->toUtc()) : std::nullopt);
        given(changes.webcamName, values.webcamName);
        given(changes.durationMs, values.durationMs);
        given(changes.errorCode, values.errorCode);
        const RecordEntry changed = entry.copyWith(next, changes);
        replaceRecordAt(position, changed);
        QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
        co_await persisting;
        co_return changed;
    });
}

// Completes a record whose files are already in the records folder. The media must exist and have
// exactly the given size: 1000 stated against 999 on disk is refused. The sha256 is stored as
// given and not computed here. All checks come before the first change, so a refusal leaves the
// record as it was.
QCoro::Task<RecordEntry>
RecordsNotifier::commitVerifiedRecord(QString id, Instant completedAt, QString mediaFileName,
                                      std::optional<QString> posterFileName, qint64 fileSize, QString sha256,
                                      qint64 width, qint64 height, std::optional<qint64> durationMs) {
    return enqueueRecordsOperation<RecordEntry>([=, this]() -> QCoro::Task<RecordEntry> {
        const int position = indexOfRecord(id);
        const RecordEntry entry = state().at(position);
        // transitionRecord refuses complete outright; here the authority is named so that
        // canTransitionRecord can judge the commit by it.
        if (!canTransitionRecord(entry, RecordStatus::complete,
                                 RecordTransitionAuthority::verifiedAtomicCommit))
            throw RecordOperationError(RecordOperationCode::invalidState);
        if (!folder_.recordFileExists(mediaFileName))
            throw RecordOperationError(RecordOperationCode::fileUnavailable);
        if (QFileInfo(folder_.resolveRecordFile(mediaFileName)).size() != fileSize)
            throw RecordOperationError(RecordOperationCode::fileSizeMismatch);
        if (posterFileName && !folder_.recordFileExists(*posterFileName))
            throw RecordOperationError(RecordOperationCode::fileUnavailable);
        const RecordEntry completed =
            entry.copyWith(RecordStatus::complete, {.mediaFileName = mediaFileName,
                                                    .posterFileName = posterFileName,
                                                    .fileSize = fileSize,
                                                    .sha256 = sha256,
                                                    .completedAt = completedAt.toUtc(),
                                                    .width = width,
                                                    .height = height,
                                                    .durationMs = durationMs,
                                                    .errorCode = cleared<QString>()});
        // A complete record becomes visible only once its index file says so.
        indexWrites_.write(completed);
        try {
            QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
            co_await persisting;
        } catch (...) {
            // The failed persist has put the completed entry back among the owed writes. The
            // earlier entry replaces it, or a later flush would store complete for a record that
            // the state still shows otherwise.
            indexWrites_.write(entry);
            throw;
        }
        // The file is already written, so the entry is not marked as owed again. The position
        // dates from before the wait and holds only while no other operation changes the list in
        // between.
        replaceRecordAt(position, completed, false);
        co_return completed;
    });
}

// Goes through the list rather than the ids, so an unknown id counts neither as deleted nor as
// skipped. For one complete record, one unfinished record and one unknown id the result is one
// deleted and one skipped.
QCoro::Task<RecordsDeleteResult> RecordsNotifier::deleteFinishedRecords(QSet<QString> ids) {
    return enqueueRecordsOperation<RecordsDeleteResult>([=, this]() -> QCoro::Task<RecordsDeleteResult> {
        RecordsDeleteResult result;
        QList<RecordEntry> kept;
        bool changed = false;
        for (const RecordEntry& entry : state()) {
            if (!ids.contains(entry.id)) {
                kept.append(entry);
                continue;
            }
            if (!isFinished(entry.status)) {
                kept.append(entry);
                ++result.skipped;
                continue;
            }
            // Caught per record, so that one whose files cannot be deleted does not stop the
            // others.
            try {
                // The media goes first: when it cannot be deleted the record keeps its poster too, and when
                // the poster cannot be deleted afterwards the record is marked missingFile below.
                if (entry.mediaFileName)
                    folder_.deleteRecordFile(*entry.mediaFileName, entry.status == RecordStatus::missingFile);
                if (entry.posterFileName)
                    folder_.deleteRecordFile(*entry.posterFileName, true);
                // Reached only when both deletions went through; the record is then left out of
                // the kept list and its index file is owed a deletion.
                indexWrites_.drop(entry.id);
                ++result.deleted;
                changed = true;
            } catch (const std::exception& error) {
                qCWarning(logRecordsProvider).noquote()
                    << withError(QStringLiteral("Could not delete the files of Record %1").arg(entry.id),
                                 QString::fromUtf8(error.what()));
                RecordEntry keptEntry = entry;
                try {
                    // Tells the two failures apart: if the media is still there the record is kept
                    // unchanged, and if it has gone and only the poster's deletion failed, the
                    // record must not stay complete.
                    if (entry.status == RecordStatus::complete && entry.mediaFileName &&
                        folder_.isRecordFileMissing(*entry.mediaFileName)) {
                        keptEntry = entry.copyWith(RecordStatus::missingFile);
                        indexWrites_.write(keptEntry);
                        changed = true;
                    }
                } catch (const std::exception& checkError) {
                    qCWarning(logRecordsProvider).noquote()
                        << withError(QStringLiteral("Could not check the media of Record %1").arg(entry.id),
                                     QString::fromUtf8(checkError.what()));
                }
                kept.append(keptEntry);
                ++result.skipped;
            }
        }
        // When nothing changed, the state is not published again and the index is not written.
        if (changed) {
            rebuildRecordIndex(kept);
            QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
            co_await persisting;
        }
        co_return result;
    });
}

// Puts a record back to awaitingTransfer if canTransitionRecord allows it for an explicit retry.
// The old error code is cleared expressly, so that the reopened record does not carry it along.
QCoro::Task<RecordEntry> RecordsNotifier::retryRecord(QString id) {
    return enqueueRecordsOperation<RecordEntry>([=, this]() -> QCoro::Task<RecordEntry> {
        const int position = indexOfRecord(id);
        const RecordEntry entry = state().at(position);
        if (!canTransitionRecord(entry, RecordStatus::awaitingTransfer,
                                 RecordTransitionAuthority::explicitRetry))
            throw RecordOperationError(RecordOperationCode::invalidState);
        const RecordEntry reopened =
            entry.copyWith(RecordStatus::awaitingTransfer, {.errorCode = cleared<QString>()});
        replaceRecordAt(position, reopened);
        QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
        co_await persisting;
        co_return reopened;
    });
}

// Removes a record that is canceled or could still be canceled, and returns false for an unknown
// id or another status. Only the list entry and the index file go; media and poster files are not
// touched here.
QCoro::Task<bool> RecordsNotifier::removeCanceledRecord(QString id) {
    return enqueueRecordsOperation<bool>([=, this]() -> QCoro::Task<bool> {
        const auto found = positionById_.constFind(id);
        if (found == positionById_.constEnd())
            co_return false;
        const RecordEntry& entry = state().at(*found);
        if (entry.status != RecordStatus::canceled && !canTransitionRecord(entry, RecordStatus::canceled))
            co_return false;
        QList<RecordEntry> list = state();
        // The iterator must be used before rebuildRecordIndex, which clears the map it points
        // into.
        list.removeAt(*found);
        indexWrites_.drop(id);
        rebuildRecordIndex(list);
        QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
        co_await persisting;
        co_return true;
    });
}

// Saves what an earlier failed persist left owed. Whether anything is owed is asked inside the
// operation, so the outcome of operations ahead in the queue counts too.
QCoro::Task<void> RecordsNotifier::flushRecordsIfDirty() {
    return enqueueRecordsOperation<void>([this]() -> QCoro::Task<void> {
        if (indexWrites_.isDirty()) {
            QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
            co_await persisting;
        }
    });
}

// Does nothing for an unknown id or a record that cannot fail any more. This first look may be out
// of date when the queued transition runs, which therefore checks again.
QCoro::Task<void> RecordsNotifier::failRecord(QString id, QString errorCode) {
    const RecordEntry* found = findRecord(id);
    if (!found || !canTransitionRecord(*found, RecordStatus::failed))
        co_return;
    // Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.
    const RecordTransitionValues values{.errorCode = errorCode};
    QCoro::Task<RecordEntry> transition = transitionRecord(id, RecordStatus::failed, values);
    co_await transition;
}

// Returns a copy, which the caller may keep across waits, and throws a 404 where findRecord gives
// null.
RecordEntry RecordsNotifier::requireRecord(const QString& id) const {
    const RecordEntry* found = findRecord(id);
    if (!found)
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    return *found;
}

// The pointer leads into the current list and may dangle after the next state change, so a caller
// that waits must copy the entry first.
const RecordEntry* RecordsNotifier::findRecord(const QString& id) const {
    const auto found = positionById_.constFind(id);
    return found == positionById_.constEnd() ? nullptr : &state().at(*found);
}

QCoro::Task<void> RecordsNotifier::markRecordFileMissing(QString id, RecordEntry seen) {
    return enqueueRecordsOperation<void>([this, id, seen]() -> QCoro::Task<void> {
        // The entry may have changed while this update waited in the queue.
        const auto position = positionById_.constFind(id);
        // The whole entry is compared, not just its status. A record that was removed or changed
        // in any field since the check is left alone without an error.
        if (position != positionById_.constEnd() && state().at(*position) == seen) {
            replaceRecordAt(*position, seen.copyWith(RecordStatus::missingFile));
            QCoro::Task<void> persisting = indexWrites_.persistRecordChanges();
            co_await persisting;
        }
        co_return;
    });
}

std::optional<QString> RecordsNotifier::recordPosterFile(const RecordEntry& entry) const {
    if (!entry.posterFileName)
        return std::nullopt;
    return folder_.resolveRecordFile(*entry.posterFileName);
}

// The result follows the order of the list, and ids without a record are left out.
QList<RecordEntry> RecordsNotifier::recordsWithIds(const QSet<QString>& ids) const {
    QList<RecordEntry> result;
    for (const RecordEntry& entry : state())
        if (ids.contains(entry.id))
            result.append(entry);
    return result;
}

// The position is good only until the list is next rebuilt.
int RecordsNotifier::indexOfRecord(const QString& id) const {
    const auto found = positionById_.constFind(id);
    if (found == positionById_.constEnd())
        throw RecordOperationError(RecordOperationCode::notFound);
    return *found;
}

// Swaps one entry without touching the position map, so the new entry must keep the id and the
// requestedAt of the old one. Validation comes first: an invalid entry throws before a write is
// owed or the state changes.
void RecordsNotifier::replaceRecordAt(int position, const RecordEntry& entry, bool markDirty) {
    validateRecordEntry(entry);
    if (markDirty)
        indexWrites_.write(entry);
    // Taken before changeState, while the list still holds the old entry.
    lastReplacement_ = RecordReplacement{position, state().at(position)};
    changeState([&](QList<RecordEntry>& list) { list[position] = entry; });
}

// For changes that add or remove records, where positions shift: removing the first of three moves
// the others from 1 and 2 to 0 and 1. lastReplacement_ is reset because such a change is not a
// swap at one position.
void RecordsNotifier::rebuildRecordIndex(const QList<RecordEntry>& list) {
    lastReplacement_.reset();
    positionById_.clear();
    positionById_.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        positionById_.insert(list.at(i).id, i);
    setState(list);
}
