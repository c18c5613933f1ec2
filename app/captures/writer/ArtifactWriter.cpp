#include "captures/writer/ArtifactWriter.h"

#include "captures/Loggers.h"
#include "captures/records/RecordErrors.h"
#include "core/async/WorkerTask.h"
#include "core/log/RunningStat.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Long writers get threads of their own: an upload never waits behind the global pool's work.
QThreadPool& artifactWriterWorkers() {
    static WorkerPool pool(QStringLiteral("ArtifactWriterWorkers"), 4);
    return pool;
}

// What the worker answers to one command.
struct WorkerReply {
    bool ok = false;
    QString value; // the digest, after the final command
    qint64 writeUs = -1;
    qint64 hashUs = -1;
    qint64 bytes = -1;
    qint64 flushUs = -1;
};

qint64 elapsedUs(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1000;
}

// The worker's side: the open file and the running hash. Only worker threads touch it, one command
// at a time; the lock keeps the abort of a disposed writer from overlapping a batch still running.
class WriterWorker {
public:
    explicit WriterWorker(bool profiling)
        : profiling_(profiling) {}
    ~WriterWorker() { closeFile(); }

    bool open(const QString& path) {
        std::lock_guard guard(lock_);
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }

    WorkerReply write(const QByteArray& bytes) {
        return command([this, &bytes](WorkerReply& reply, QElapsedTimer& timer) {
            if (!writeAll(bytes)) {
                closeFile();
                return;
            }
            const qint64 writeUs = elapsedUs(timer);
            timer.restart();
            hash_.addData(bytes);
            reply.ok = true;
            if (profiling_) {
                reply.writeUs = writeUs;
                reply.hashUs = elapsedUs(timer);
                reply.bytes = bytes.size();
            }
        });
    }

    // Ends the file: flushed to disk, closed, and the digest of everything written.
    WorkerReply finish() {
        return command([this](WorkerReply& reply, QElapsedTimer& timer) {
            const bool flushed = ::fdatasync(fd_) == 0;
            const qint64 flushUs = elapsedUs(timer);
            const bool closed = closeFile();
            if (!flushed || !closed)
                return;
            reply.ok = true;
            reply.value = QString::fromLatin1(hash_.result().toHex());
            if (profiling_)
                reply.flushUs = flushUs;
        });
    }

    // Closes the file without flushing, unless a command closed it before; false when closing failed.
    bool abort() {
        std::lock_guard guard(lock_);
        return closeFile();
    }

private:
    // Runs one command under the lock, timed from its start; a file already closed answers a failure.
    template <typename Step> WorkerReply command(Step step) {
        std::lock_guard guard(lock_);
        WorkerReply reply;
        if (fd_ < 0)
            return reply;
        QElapsedTimer timer;
        timer.start();
        step(reply, timer);
        return reply;
    }

    bool writeAll(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            left -= written;
        }
        return true;
    }

    bool closeFile() {
        if (fd_ < 0)
            return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

    std::mutex lock_;
    int fd_ = -1;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    bool profiling_;
};

} // namespace

struct ArtifactWriter::State {
    QString path;
    bool profiling = false;
    std::shared_ptr<WriterWorker> worker;
    QByteArray batch;
    qint64 bufferedBytes = 0;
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
    throw RecordFileSystemError(QStringLiteral("Artifact write failed"), state.path);
}

// Hands one command to the worker and waits for its answer; the answer's value (the digest after
// the final command). Any failure closes the writer.
template <typename Command> QCoro::Task<QString> request(std::shared_ptr<State> state, Command command) {
    QElapsedTimer timer;
    timer.start();
    QFuture<WorkerReply> answer =
        runInWorker(&artifactWriterWorkers(), [worker = state->worker, command] { return command(*worker); });
    WorkerReply reply;
    try {
        reply = co_await answer;
    } catch (const std::exception& error) {
        qCWarning(logArtifactReceive).noquote() << "Artifact writer worker failed:" << error.what();
        failWrite(*state);
    }
    if (state->profiling) {
        state->workerMessages.add(elapsedUs(timer));
        if (reply.writeUs >= 0)
            state->workerWrite.add(reply.writeUs);
        if (reply.hashUs >= 0)
            state->workerHash.add(reply.hashUs);
        if (reply.bytes >= 0)
            state->workerBytes += reply.bytes;
        if (reply.flushUs >= 0)
            state->flushUs = reply.flushUs;
    }
    if (!reply.ok)
        failWrite(*state);
    co_return reply.value;
}

QCoro::Task<void> flushBatch(std::shared_ptr<State> state) {
    if (state->bufferedBytes == 0)
        co_return;
    // A copy goes to the worker, so the batch can be refilled at once.
    const QByteArray bytes(state->batch.constData(), state->bufferedBytes);
    state->bufferedBytes = 0;
    // The task is made before the wait: GCC destroys a capturing lambda inside a co_await twice.
    QCoro::Task<QString> writing =
        request(state, [bytes](WriterWorker& worker) { return worker.write(bytes); });
    co_await std::move(writing);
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
    QFuture<bool> opening =
        runInWorker(&artifactWriterWorkers(), [worker = state->worker, path] { return worker->open(path); });
    bool opened = false;
    try {
        opened = co_await opening;
    } catch (const std::exception& error) {
        qCWarning(logArtifactReceive).noquote() << "Artifact writer worker failed:" << error.what();
    }
    if (!opened)
        throw RecordFileSystemError(QStringLiteral("Artifact writer could not start"), path);
    state->batch = QByteArray(ArtifactWriter::batchBytes, Qt::Uninitialized);
    co_return std::unique_ptr<ArtifactWriter>(new ArtifactWriter(std::move(state)));
}

QCoro::Task<void> ArtifactWriter::add(QByteArray chunk) {
    std::shared_ptr<State> state = state_;
    if (state->closed)
        throw ArtifactWriterClosedError();
    qsizetype offset = 0;
    while (offset < chunk.size()) {
        const qsizetype piece = std::min<qsizetype>(chunk.size() - offset, batchBytes - state->bufferedBytes);
        std::memcpy(state->batch.data() + state->bufferedBytes, chunk.constData() + offset, size_t(piece));
        state->bufferedBytes += piece;
        offset += piece;
        if (state->bufferedBytes == batchBytes) {
            co_await flushBatch(state);
            // Disposed while the worker wrote: the rest of the chunk has nowhere to go.
            if (state->closed && offset < chunk.size())
                throw ArtifactWriterClosedError();
        }
    }
}

QCoro::Task<QString> ArtifactWriter::close() {
    std::shared_ptr<State> state = state_;
    if (state->closed)
        throw ArtifactWriterClosedError();
    co_await flushBatch(state);
    if (state->closed)
        throw ArtifactWriterClosedError();
    QCoro::Task<QString> finishing = request(state, [](WriterWorker& worker) { return worker.finish(); });
    QString digest = co_await std::move(finishing);
    state->closed = true;
    co_return digest;
}

void ArtifactWriter::dispose() {
    State& state = *state_;
    state.bufferedBytes = 0;
    if (state.closed)
        return;
    state.closed = true;
    // The abort runs behind a batch still being written and closes the file without flushing; nobody
    // waits for its answer, and a failure to close is only logged.
    runInWorker(&artifactWriterWorkers(), [worker = state.worker, path = state.path] {
        if (!worker->abort())
            qCWarning(logArtifactReceive).noquote() << "Artifact writer could not close" << path;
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
                       {QStringLiteral("workerBatches"), state.workerWrite.count}};
}
