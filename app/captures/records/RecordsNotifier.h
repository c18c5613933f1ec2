#pragma once

#include "captures/records/CaptureTempFolder.h"
#include "captures/records/LoadedRecords.h"
#include "captures/records/RecordEntry.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordsFolder.h"
#include "captures/records/RecordsIndexWrites.h"
#include "captures/records/RecordsMediaCheck.h"
#include "core/Notifier.h"
#include "core/async/Completion.h"
#include "core/async/SerialQueue.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// The outcome of deleting finished records.
struct RecordsDeleteResult {
    int deleted = 0;
    int skipped = 0;
    friend bool operator==(const RecordsDeleteResult&, const RecordsDeleteResult&) = default;
};

// Metadata that a status change may bring; what is not given keeps its value.
struct RecordTransitionValues {
    std::optional<qint64> width = std::nullopt;
    std::optional<qint64> height = std::nullopt;
    std::optional<qint64> fileSize = std::nullopt;
    std::optional<QString> sha256 = std::nullopt;
    std::optional<Instant> capturedAt = std::nullopt;
    std::optional<QString> webcamName = std::nullopt;
    std::optional<qint64> durationMs = std::nullopt;
    std::optional<QString> errorCode = std::nullopt;
};

// One entry of the records replaced where it stood: its position and the entry it replaced.
struct RecordReplacement {
    int position = -1;
    RecordEntry previous;
};

// The records flag that turns true once the start-up has published the reconciled records.
class RecordsInitializedNotifier : public Notifier<bool> {
public:
    using Notifier<bool>::Notifier;
    void markInitialized() { setState(true); }
};

// The records store: every record entry, newest first (then by id), as one immutable list. It is the
// only code that changes entries; every change runs on one queue, one at a time in the order asked,
// and writes the changed entries' index files (RecordsIndexWrites). Replacing an entry changes the published
// list where it stands (readers that kept the list keep theirs), so a status change costs the same in a store
// of a hundred records as in one of a hundred thousand. Building it starts the start-up (index read on a
// worker, reconciliation with the media files, clean-up of temporaries); `ready` completes when that is done.
// Runs on the event thread; dispose it before destroying it, once no operation is running.
class RecordsNotifier : public Notifier<QList<RecordEntry>> {
public:
    // frameDrawn: completes once the window has drawn its current frame (the start-up waits for it so the
    // first frames stay responsive); without it the start-up only yields to the event loop first.
    RecordsNotifier(const QString& recordsDirectory, const QString& captureTempDirectory,
                    std::function<QCoro::Task<void>()> frameDrawn = {}, QObject* parent = nullptr);
    // Whoever still waits for the loading learns that the store closed.
    ~RecordsNotifier() override;

    // Completes when the start-up finished; fails with its error.
    QCoro::Task<void> ready() const { return ready_.wait(); }
    RecordsInitializedNotifier& initialized() { return *initialized_; }
    // The same flag as a value of its own, for the container.
    std::shared_ptr<RecordsInitializedNotifier> initializedNotifier() const { return initialized_; }
    // Whether the last index load skipped an unreadable index file.
    bool indexLoadHadErrors() const { return indexLoadHadErrors_; }
    // The record with that id in the current list, null when there is none; valid until the list changes.
    const RecordEntry* findRecord(const QString& id) const;
    // A copy of it, none when there is none.
    std::optional<RecordEntry> recordWithId(const QString& id) const {
        const RecordEntry* found = findRecord(id);
        return found ? std::optional(*found) : std::nullopt;
    }
    // Which entry the latest change of the list replaced where it stood, and the entry it replaced;
    // nothing when that change did anything else. Watchers read it while they hear `changed`, to follow
    // one replacement at its own cost instead of reading the whole list again.
    const std::optional<RecordReplacement>& lastReplacement() const { return lastReplacement_; }
    const RecordsFolder& folder() const { return folder_; }

    // Queued operations.
    QCoro::Task<RecordEntry> createRequestedRecord(std::optional<QString> captureAlias,
                                                   std::optional<QString> captureFingerprint, QString id,
                                                   RecordKind kind, CaptureQuality quality,
                                                   std::optional<QString> webcamName);
    QCoro::Task<RecordEntry> transitionRecord(QString id, RecordStatus next,
                                              RecordTransitionValues values = RecordTransitionValues(),
                                              bool tolerant = false);
    QCoro::Task<RecordEntry> commitVerifiedRecord(QString id, Instant completedAt, QString mediaFileName,
                                                  std::optional<QString> posterFileName, qint64 fileSize,
                                                  QString sha256, qint64 width, qint64 height,
                                                  std::optional<qint64> durationMs);
    QCoro::Task<RecordsDeleteResult> deleteFinishedRecords(QSet<QString> ids);
    // Reopens a failed download: back to awaitingTransfer under an explicit retry, its error code
    // cleared. RecordOperationError notFound or invalidState.
    QCoro::Task<RecordEntry> retryRecord(QString id);
    // Drops a record that is canceled or may become so, with its index file; false when there is no such
    // record or it may no longer be canceled.
    QCoro::Task<bool> removeCanceledRecord(QString id);
    QCoro::Task<void> flushRecordsIfDirty();

    // Moves the record to failed when that is allowed; otherwise does nothing.
    QCoro::Task<void> failRecord(QString id, QString errorCode);
    // The current entry; ApiError 404 "artifact-not-found" when there is none.
    RecordEntry requireRecord(const QString& id) const;
    // Whether the record is complete and its media file is there; a complete record whose file has gone
    // becomes missingFile.
    QCoro::Task<bool> checkRecordMediaAvailable(QString id) {
        return mediaCheck_.checkRecordMediaAvailable(id);
    }
    // Re-checks the media of every complete record (see RecordsMediaCheck).
    QCoro::Task<void> verifyRecordFilesExist() { return mediaCheck_.verifyRecordFilesExist(); }
    // Queued: the record becomes missingFile, unless it changed from `seen` while this waited.
    QCoro::Task<void> markRecordFileMissing(QString id, RecordEntry seen);
    // Absolute path of the entry's poster, none when it has none.
    std::optional<QString> recordPosterFile(const RecordEntry& entry) const;
    QList<RecordEntry> recordsWithIds(const QSet<QString>& ids) const;

    // Runs op after every operation queued before it, once the start-up is done; fails with the start-up's
    // error when it failed and with RecordsDisposedError after dispose.
    template <typename T> QCoro::Task<T> enqueueRecordsOperation(std::function<QCoro::Task<T>()> op) {
        return queue_.run<T>(
            [self = QPointer<RecordsNotifier>(this), ready = ready_, op]() -> QCoro::Task<T> {
                co_await ready.wait();
                if (!self || self->disposed_)
                    throw RecordsDisposedError();
                co_return co_await op();
            });
    }

    // Operations that start from now on fail; a running check stops before its next batch.
    void dispose() { disposed_ = true; }
    bool isDisposed() const { return disposed_; }

private:
    QCoro::Task<void> initializeRecords(std::function<QCoro::Task<void>()> frameDrawn);
    QCoro::Task<void> reconcileRecords(std::shared_ptr<LoadedRecords> loaded);

    int indexOfRecord(const QString& id) const;
    void replaceRecordAt(int position, const RecordEntry& entry, bool markDirty = true);
    void rebuildRecordIndex(const QList<RecordEntry>& list);

    RecordsFolder folder_;
    RecordsIndexWrites indexWrites_;
    CaptureTempFolder captureTemp_;
    std::shared_ptr<RecordsInitializedNotifier> initialized_ =
        std::make_shared<RecordsInitializedNotifier>(false);
    Completion ready_;
    SerialQueue queue_;
    QHash<QString, int> positionById_;
    std::optional<RecordReplacement> lastReplacement_;
    bool disposed_ = false;
    bool indexLoadHadErrors_ = false;
    RecordsMediaCheck mediaCheck_{*this};
};
