#include "captures/writer/ArtifactWriter.h"

#include "captures/Loggers.h"
#include "captures/records/RecordErrors.h"
#include "core/async/WorkerTask.h"
#include "core/hash/Sha256Stream.h"
#include "core/log/RunningStat.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QThreadPool>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

// The flushes behind the writers, at most one per writer.
WorkerPool& artifactFlushWorkers() {
    static WorkerPool pool(QStringLiteral("ArtifactFlushWorkers"), 4);
    return pool;
}

// The hashing beside the writers, at most one per writer.
WorkerPool& artifactHashWorkers() {
    static WorkerPool pool(QStringLiteral("ArtifactHashWorkers"), 4);
    return pool;
}

// Long writers get threads of their own: an upload never waits behind the global pool's work. The
// threads, and those of the flushes and the hashing beside them, are all made when the first writer
// starts: a thread made later could wait for the video decoders, which load beside the first video's
// body.
QThreadPool& artifactWriterWorkers() {
    static WorkerPool pool(QStringLiteral("ArtifactWriterWorkers"), 4);
    static std::once_flag threadsMade;
    std::call_once(threadsMade, [] {
        pool.makeAndKeepAllThreads();
        artifactFlushWorkers().makeAndKeepAllThreads();
        artifactHashWorkers().makeAndKeepAllThreads();
    });
    return pool;
}

// Pages that the kernel wrote back are not yet on the disk: a disk with a cache of its own (a virtual
// disk's host may hold gigabytes) writes them out only at a flush, and one flush at the end takes
// about as long as writing the whole file. So while the body still arrives, the file is flushed
// behind the writes on a thread of its own, again each time this much more has been written.
constexpr qint64 flushBehindBytes = 32 << 20;
// Once this much is written and not flushed yet, the writer waits for the flush that runs: at the
// end, at most this much is left to flush, and a disk slower than the network holds the socket back
// through the batches in flight.
constexpr qint64 maxUnflushedBytes = 128 << 20;

// Pieces of a chunk shorter than this are copied into a buffer of the batch's own: a batch then holds
// a few dozen pieces at most, however finely the body arrives.
constexpr qsizetype smallPieceBytes = 8192;

// A stretch of a body chunk's bytes that a batch refers to.
struct Piece {
    QByteArray bytes;
    qsizetype from = 0;
    qsizetype size = 0;
};
// A batch of 65536 bytes (the last of a file fewer), in pieces.
using Batch = QList<Piece>;

// What the worker answers to one command.
struct WorkerReply {
    bool ok = false;
    QString value; // the digest, after the final command
    // Per batch written, when profiling.
    QList<qint64> writeUs;
    QList<qint64> hashUs;
    qint64 bytes = -1;
    qint64 flushUs = -1;
};

qint64 elapsedUs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1000;
}

// The worker's side: the open file and the running hash (added to beside the writes, on a thread of
// the hashing pool, one command at a time). Its commands run one after another in the order they were
// queued, on whichever worker thread is free; a turn runs every command queued by
// then, so a worker that keeps up is woken once per hand-over, not once per batch (the pool has a
// thread for every writer the receiver admits).
class WriterWorker : public std::enable_shared_from_this<WriterWorker> {
public:
    using Step = std::function<WorkerReply(WriterWorker&)>;

    explicit WriterWorker(bool profiling)
        : profiling_(profiling) {}
    ~WriterWorker() { closeFile(); }

    // Runs `step` behind every command queued before it; its answer. A command that throws answers a
    // failure.
    QFuture<WorkerReply> queue(Step step) {
        auto promise = std::make_shared<QPromise<WorkerReply>>();
        QFuture<WorkerReply> answer = promise->future();
        promise->start();
        bool idle = false;
        {
            std::lock_guard guard(queueLock_);
            queue_.push_back(Queued{std::move(step), std::move(promise)});
            idle = !running_;
            running_ = true;
        }
        if (idle)
            artifactWriterWorkers().start([self = shared_from_this()] { self->runTurn(); });
        return answer;
    }

    WorkerReply open(const QString& path) {
        WorkerReply reply;
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        reply.ok = fd_ >= 0;
        return reply;
    }

    // Writes the batches in order while a thread beside this one hashes them: the two run at once, so
    // the batches cost the slower of the two rather than both. The answer waits for both, so the
    // batches in flight bound the memory of the hashing too, and the hash never runs behind a failure.
    WorkerReply write(const QList<Batch>& batches) {
        return command([this, &batches](WorkerReply& reply, QElapsedTimer& timer) {
            QFuture<QList<qint64>> hashing = runInWorker(&artifactHashWorkers(), [this, batches] {
                QList<qint64> hashUs;
                QElapsedTimer hashTimer;
                for (const Batch& batch : batches) {
                    hashTimer.restart();
                    for (const Piece& piece : batch)
                        hash_.add(QByteArrayView(piece.bytes).sliced(piece.from, piece.size));
                    if (profiling_)
                        hashUs.append(elapsedUs(hashTimer));
                }
                return hashUs;
            });
            qint64 bytes = 0;
            bool written = true;
            for (const Batch& batch : batches) {
                timer.restart();
                for (const Piece& piece : batch) {
                    written = written && writeAll(piece.bytes.constData() + piece.from, piece.size);
                    bytes += piece.size;
                }
                if (!written || !flushBehind()) {
                    written = false;
                    break;
                }
                if (profiling_)
                    reply.writeUs.append(elapsedUs(timer));
            }
            hashing.waitForFinished();
            if (!written) {
                closeFile();
                return;
            }
            reply.ok = true;
            if (profiling_) {
                reply.hashUs = hashing.result();
                reply.bytes = bytes;
            }
        });
    }

    // Ends the file: flushed to disk, closed, and the digest of everything written.
    WorkerReply finish() {
        return command([this](WorkerReply& reply, QElapsedTimer& timer) {
            const bool flushed = flushBehindSucceeded() && ::fdatasync(fd_) == 0;
            const qint64 flushUs = elapsedUs(timer);
            const bool closed = closeFile();
            if (!flushed || !closed)
                return;
            reply.ok = true;
            reply.value = hash_.finishHex();
            if (profiling_)
                reply.flushUs = flushUs;
        });
    }

    // Closes the file without flushing, unless a command closed it before; false when closing failed.
    bool abort() { return closeFile(); }

private:
    struct Queued {
        Step step;
        std::shared_ptr<QPromise<WorkerReply>> promise;
    };

    void runTurn() {
        while (true) {
            Queued next;
            {
                std::lock_guard guard(queueLock_);
                if (queue_.empty()) {
                    running_ = false;
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            WorkerReply reply;
            try {
                reply = next.step(*this);
            } catch (const std::exception& error) {
                qCWarning(logArtifactReceive).noquote() << "Artifact writer worker failed:" << error.what();
            }
            next.promise->addResult(reply);
            next.promise->finish();
        }
    }

    // Runs one command timed from its start; a file already closed answers a failure.
    template <typename Step> WorkerReply command(Step step) {
        WorkerReply reply;
        if (fd_ < 0)
            return reply;
        QElapsedTimer timer;
        timer.start();
        step(reply, timer);
        return reply;
    }

    bool writeAll(const char* data, qsizetype left) {
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            left -= written;
            written_ += written;
        }
        return true;
    }

    // Starts a flush behind the writes once enough has been written since the last one began, and
    // waits for that one first when too much is waiting; false when a flush behind failed. The flush
    // has a descriptor of its own, so closing the file never waits for it.
    bool flushBehind() {
        const qint64 unflushed = written_ - flushBehindFrom_;
        if (unflushed < flushBehindBytes)
            return true;
        if (flushBehind_) {
            if (!flushBehind_->isFinished() && unflushed < maxUnflushedBytes)
                return true;
            if (!flushBehindSucceeded())
                return false;
        }
        const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return true; // the flush at the end then writes it all
        flushBehindFrom_ = written_;
        flushBehind_ = runInWorker(&artifactFlushWorkers(), [copy] {
            // The copy shares the writer's open file: a failure that this flush reports, the writer's
            // own flush would not report again, so the writer reads it from this answer.
            const bool flushed = ::fdatasync(copy) == 0;
            ::close(copy);
            return flushed;
        });
        return true;
    }

    // Waits for the flush behind the writes, if one ran; false when it failed.
    bool flushBehindSucceeded() {
        if (!flushBehind_)
            return true;
        flushBehind_->waitForFinished();
        return flushBehind_->result();
    }

    bool closeFile() {
        if (fd_ < 0)
            return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

    std::mutex queueLock_;
    std::deque<Queued> queue_;
    bool running_ = false;
    int fd_ = -1;
    // Bytes written to the file.
    qint64 written_ = 0;
    // Bytes written when the last flush behind the writes started, and that flush.
    qint64 flushBehindFrom_ = 0;
    std::optional<QFuture<bool>> flushBehind_;
    Sha256Stream hash_;
    bool profiling_;
};

// A command handed to the worker whose answer nobody has read yet.
struct Pending {
    QFuture<WorkerReply> answer;
    QElapsedTimer sent;
    qsizetype batches = 0;
};

} // namespace

struct ArtifactWriter::State {
    QString path;
    bool profiling = false;
    std::shared_ptr<WriterWorker> worker;
    // The batch being filled, and whether its last piece is a buffer of its own that gathers short
    // pieces.
    Batch batch;
    bool gathering = false;
    qint64 bufferedBytes = 0;
    // Full batches not yet handed to the worker: they go together, at the end of the add that filled
    // them or once there are enough of them.
    QList<Batch> full;
    std::deque<Pending> inFlight;
    qsizetype batchesInFlight = 0;
    bool closed = false;
    RunningStat workerWrite;
    RunningStat workerHash;
    RunningStat workerMessages;
    qint64 workerBytes = 0;
    qint64 flushUs = 0;
};

namespace {

using State = ArtifactWriter::State;

[[noreturn]] void failWrite(State& state) {
    state.closed = true;
    // Commands behind the failed one meet a closed file; their answers are of no use.
    state.inFlight.clear();
    state.batchesInFlight = 0;
    state.full.clear();
    throw RecordFileSystemError(QStringLiteral("Artifact write failed"), state.path);
}

void send(State& state, WriterWorker::Step step, qsizetype batches = 0) {
    Pending pending;
    pending.sent.start();
    pending.batches = batches;
    pending.answer = state.worker->queue(std::move(step));
    state.inFlight.push_back(std::move(pending));
    state.batchesInFlight += batches;
}

// Takes in the answer of a command that has ended; its value (the digest after the final command).
// A failure closes the writer.
QString settle(State& state, const Pending& pending, const WorkerReply& reply) {
    state.batchesInFlight -= pending.batches;
    if (state.profiling) {
        state.workerMessages.add(elapsedUs(pending.sent));
        for (const qint64 writeUs : reply.writeUs)
            state.workerWrite.add(writeUs);
        for (const qint64 hashUs : reply.hashUs)
            state.workerHash.add(hashUs);
        if (reply.bytes >= 0)
            state.workerBytes += reply.bytes;
        if (reply.flushUs >= 0)
            state.flushUs = reply.flushUs;
    }
    if (!reply.ok)
        failWrite(state);
    return reply.value;
}

// Takes in the answers that are there already, oldest first, without waiting.
void settleEnded(State& state) {
    while (!state.inFlight.empty() && state.inFlight.front().answer.isFinished()) {
        const Pending pending = std::move(state.inFlight.front());
        state.inFlight.pop_front();
        settle(state, pending, pending.answer.result());
    }
}

// Waits for the oldest command in flight and takes in its answer.
QCoro::Task<QString> settleOldest(std::shared_ptr<State> state) {
    Pending pending = std::move(state->inFlight.front());
    state->inFlight.pop_front();
    const WorkerReply reply = co_await pending.answer;
    co_return settle(*state, pending, reply);
}

// Waits until at most `batches` batches are still on their way to the disk: for the command after
// which no more than that many follow (commands end in order), then takes in every answer there is.
QCoro::Task<void> settleUntil(std::shared_ptr<State> state, qsizetype batches) {
    qsizetype after = 0;
    auto target = state->inFlight.rbegin();
    while (target != state->inFlight.rend() && after + target->batches <= batches)
        after += (target++)->batches;
    if (target == state->inFlight.rend())
        co_return;
    // A copy: a dispose meanwhile clears the list.
    const QFuture<WorkerReply> answer = target->answer;
    co_await answer;
    settleEnded(*state);
}

// Hands the full batches to the worker as one command. The batch buffers themselves go over, so
// nothing is copied again.
void sendFull(State& state) {
    if (state.full.isEmpty())
        return;
    const qsizetype count = state.full.size();
    send(
        state,
        [batches = std::exchange(state.full, {})](WriterWorker& worker) { return worker.write(batches); },
        count);
}

// Adds `size` bytes of the chunk from `from` to the batch being filled: referred to, or copied into the
// batch's own buffer when short.
void addPiece(State& state, const QByteArray& chunk, qsizetype from, qsizetype size) {
    if (size >= smallPieceBytes) {
        state.batch.append(Piece{chunk, from, size});
        state.gathering = false;
    } else if (state.gathering) {
        Piece& last = state.batch.last();
        last.bytes.append(chunk.constData() + from, size);
        last.size += size;
    } else {
        QByteArray own;
        own.reserve(smallPieceBytes);
        own.append(chunk.constData() + from, size);
        state.batch.append(Piece{own, 0, size});
        state.gathering = true;
    }
    state.bufferedBytes += size;
}

// The batch being filled is full: it waits with the others, and a fresh one takes the next bytes.
void completeBatch(State& state) {
    state.full.append(std::exchange(state.batch, {}));
    state.gathering = false;
    state.bufferedBytes = 0;
}

} // namespace

ArtifactWriter::ArtifactWriter(std::shared_ptr<State> state)
    : state_(std::move(state)) {}

ArtifactWriter::~ArtifactWriter() {
    dispose();
}

QCoro::Task<std::unique_ptr<ArtifactWriter>> startArtifactWriter(QString path, bool profiling) {
    auto state = std::make_shared<ArtifactWriter::State>();
    state->path = path;
    state->profiling = profiling;
    state->worker = std::make_shared<WriterWorker>(profiling);
    QFuture<WorkerReply> opening =
        state->worker->queue([path](WriterWorker& worker) { return worker.open(path); });
    const WorkerReply opened = co_await opening;
    if (!opened.ok)
        throw RecordFileSystemError(QStringLiteral("Artifact writer could not start"), path);
    co_return std::unique_ptr<ArtifactWriter>(new ArtifactWriter(std::move(state)));
}

QCoro::Task<void> ArtifactWriter::add(QByteArray chunk) {
    std::shared_ptr<State> state = state_;
    if (state->closed)
        throw ArtifactWriterClosedError();
    settleEnded(*state);
    qsizetype offset = 0;
    while (offset < chunk.size()) {
        const qsizetype piece = std::min<qsizetype>(chunk.size() - offset, batchBytes - state->bufferedBytes);
        addPiece(*state, chunk, offset, piece);
        offset += piece;
        if (state->bufferedBytes < batchBytes)
            continue;
        completeBatch(*state);
        if (state->full.size() < maxBatchesInFlight / 2)
            continue;
        sendFull(*state);
        if (state->batchesInFlight > maxBatchesInFlight) {
            // Once the worker holds the whole window, wait until half of it is written: one wake-up per
            // several batches, however far the network runs ahead of the disk.
            // The task is made before the wait: GCC destroys a capturing lambda inside a co_await twice.
            QCoro::Task<void> settling = settleUntil(state, maxBatchesInFlight / 2);
            co_await std::move(settling);
            // Disposed while the worker wrote: the rest of the chunk has nowhere to go.
            if (state->closed)
                throw ArtifactWriterClosedError();
        }
    }
    sendFull(*state);
    if (state->batchesInFlight > maxBatchesInFlight) {
        QCoro::Task<void> settling = settleUntil(state, maxBatchesInFlight / 2);
        co_await std::move(settling);
        // Disposed while the last batches waited: they were dropped, so the chunk was not written.
        if (state->closed)
            throw ArtifactWriterClosedError();
    }
}

QCoro::Task<QString> ArtifactWriter::close() {
    std::shared_ptr<State> state = state_;
    if (state->closed)
        throw ArtifactWriterClosedError();
    settleEnded(*state);
    if (state->bufferedBytes > 0)
        completeBatch(*state);
    sendFull(*state);
    send(*state, [](WriterWorker& worker) { return worker.finish(); });
    QString digest;
    while (!state->inFlight.empty()) {
        QCoro::Task<QString> settling = settleOldest(state);
        digest = co_await std::move(settling);
        if (state->closed)
            throw ArtifactWriterClosedError();
    }
    state->closed = true;
    co_return digest;
}

void ArtifactWriter::dispose() {
    State& state = *state_;
    state.batch.clear();
    state.gathering = false;
    state.bufferedBytes = 0;
    if (state.closed)
        return;
    state.closed = true;
    state.inFlight.clear();
    state.batchesInFlight = 0;
    state.full.clear();
    // The abort runs behind the batches still in flight and closes the file without flushing; nobody
    // waits for its answer, and a failure to close is only logged.
    state.worker->queue([path = state.path](WriterWorker& worker) {
        if (!worker.abort())
            qCWarning(logArtifactReceive).noquote() << "Artifact writer could not close" << path;
        return WorkerReply{};
    });
}

QVariantMap ArtifactWriter::statistics() const {
    const State& state = *state_;
    return QVariantMap{{QStringLiteral("workerWrite"), state.workerWrite.toString()},
                       {QStringLiteral("workerHash"), state.workerHash.toString()},
                       {QStringLiteral("workerMessages"), state.workerMessages.toString()},
                       {QStringLiteral("workerBytes"), state.workerBytes},
                       {QStringLiteral("flushUs"), state.flushUs},
                       {QStringLiteral("batchBytes"), batchBytes},
                       {QStringLiteral("bufferedBytes"), state.bufferedBytes},
                       {QStringLiteral("batchesInFlight"), qint64(state.batchesInFlight)},
                       {QStringLiteral("workerBatches"), state.workerWrite.count}};
}
