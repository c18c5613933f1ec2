#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <stdexcept>

// Use of a writer after close, dispose or a failed write.
class ArtifactWriterClosedError : public std::logic_error {
public:
    ArtifactWriterClosedError()
        : std::logic_error("Artifact writer is closed") {}
};

// Writes one upload's temporary file and hashes it with SHA-256 on a worker thread, so that the UI
// thread neither waits on the disk nor hashes large files. Body chunks are gathered into batches of
// 65536 bytes, which refer to the chunks' bytes rather than copy them (short pieces are gathered into a
// buffer of the batch's own); the full batches of a chunk go to the worker together, which writes them
// in order, hashing them beside the writes, while `add` returns and the socket is read on. At most
// `maxBatchesInFlight` batches wait on the worker when `add` returns, so a slow disk holds back the socket
// and an upload's memory stays bounded; once the worker holds that many, `add` waits until half of them are
// written, so the event loop is woken once per several batches rather than for each. Writers share a pool of
// worker threads of their own.
//
// File-system failures (start, write, flush) raise RecordFileSystemError with "Artifact writer could
// not start", "Artifact write failed" or "Artifact writer stopped"; after any failure the writer is
// closed and leaves its temporary file for the caller to delete. A failed batch is reported by the
// `add` or `close` that follows it.
class ArtifactWriter {
public:
    static constexpr qint64 batchBytes = 65536;
    static constexpr qsizetype maxBatchesInFlight = 16;

    ~ArtifactWriter();
    ArtifactWriter(const ArtifactWriter&) = delete;
    ArtifactWriter& operator=(const ArtifactWriter&) = delete;

    // Gathers the chunk into batches and hands the full ones to the worker; returns when at most
    // `maxBatchesInFlight` of them are still being written and hashed.
    QCoro::Task<void> add(QByteArray chunk);
    // Waits for the batches in flight, writes the last partial batch, flushes the file to disk and closes it;
    // the SHA-256 of everything written, as 64 lower-case hexadecimal characters.
    QCoro::Task<QString> close();
    // Ends the writer whatever its state: a partial batch is dropped, an open file is closed without
    // flushing (the full batches handed to the worker are written first and stay in it). Never fails;
    // safe to call more than once, also while an `add` waits on the worker.
    void dispose();
    // The worker's timings for the transfer trace (all zero unless profiling): workerWrite,
    // workerHash, workerMessages, workerBytes, flushUs, batchBytes, bufferedBytes, batchesInFlight (also
    // without profiling), workerBatches.
    QVariantMap statistics() const;

    struct State;

private:
    friend QCoro::Task<std::unique_ptr<ArtifactWriter>> startArtifactWriter(QString path, bool profiling);
    explicit ArtifactWriter(std::shared_ptr<State> state);

    // Shared with the coroutines that wait on the worker, so that a writer dropped mid-wait leaves
    // them nothing dangling.
    std::shared_ptr<State> state_;
};

// Opens `path` for writing (created, or emptied when it exists) on a worker and returns the writer;
// RecordFileSystemError "Artifact writer could not start" when the file cannot be opened.
QCoro::Task<std::unique_ptr<ArtifactWriter>> startArtifactWriter(QString path, bool profiling);
