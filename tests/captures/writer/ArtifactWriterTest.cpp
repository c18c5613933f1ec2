#include "captures/writer/ArtifactWriter.h"

#include "MediaSamples.h"
#include "SmallVolume.h"
#include "captures/records/RecordErrors.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Feeds `bytes` in chunks of `chunk` bytes and closes; the digest.
QCoro::Task<QString> writeAll(ArtifactWriter& writer, QByteArray bytes, qsizetype chunk) {
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk)
        co_await writer.add(bytes.mid(offset, chunk));
    co_return co_await writer.close();
}

std::unique_ptr<ArtifactWriter> start(const QString& path, bool profiling = false) {
    return awaitTask(startArtifactWriter(path, profiling));
}

class ArtifactWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name = "part") const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ArtifactWriterTest, DigestAndFileMatchTheBytesWhateverTheChunks) {
    // The largest keeps the worker's window of batches full several times over.
    const qsizetype sizes[] = {0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 17, 25 * 1024 * 1024 + 3};
    const qsizetype chunks[] = {1, 1000, 65536, 100000};
    for (const qsizetype size : sizes) {
        const QByteArray bytes = randomBytes(size);
        for (const qsizetype chunk : chunks) {
            if (chunk == 1 && size > 65537)
                continue; // a byte at a time adds nothing past the first boundaries
            auto writer = start(path(), /*profiling=*/true);
            EXPECT_EQ(awaitTask(writeAll(*writer, bytes, chunk)), sha256Hex(bytes)) << size << "/" << chunk;
            writer->dispose();
            EXPECT_EQ(MediaSamples::read(path()), bytes) << size << "/" << chunk;
            // Every batch is full but the last.
            const QVariantMap statistics = writer->statistics();
            EXPECT_EQ(statistics.value(QStringLiteral("workerBatches")).toLongLong(), (size + 65535) / 65536);
            EXPECT_EQ(statistics.value(QStringLiteral("workerBytes")).toLongLong(), size);
        }
    }
}

// The batches refer to the chunks they were given (short pieces gathered into buffers of their own):
// chunks of every size around the gathering's bound, mixed, come out whole, and a chunk the caller
// changes after handing it over is written as it was handed over.
TEST_F(ArtifactWriterTest, ChunksOfMixedSizesComeOutAsHandedOverWhateverTheCallerDoesAfter) {
    const qsizetype pattern[] = {100, 9000, 1, 65536, 8191, 8192, 200000, 3, 70000};
    QByteArray expected;
    auto writer = start(path(), /*profiling=*/true);
    for (int round = 0; round < 4; ++round) {
        for (const qsizetype size : pattern) {
            QByteArray chunk = randomBytes(size);
            expected += chunk;
            awaitTask(writer->add(chunk));
            chunk.fill('x');
        }
    }
    EXPECT_EQ(awaitTask(writer->close()), sha256Hex(expected));
    writer->dispose();
    EXPECT_EQ(MediaSamples::read(path()), expected);
    EXPECT_EQ(writer->statistics().value(QStringLiteral("workerBatches")).toLongLong(),
              (expected.size() + 65535) / 65536);
}

TEST_F(ArtifactWriterTest, FullBatchesGoOutDuringAddTheRestAtClose) {
    struct Case {
        qsizetype size;
        qint64 batchesAfterAdd;
        qint64 bufferedAfterAdd;
        qint64 batchesAfterClose;
    } cases[] = {{65535, 0, 65535, 1}, {65536, 1, 0, 1}, {65537, 1, 1, 2}, {3 * 65536, 3, 0, 3}};
    for (const Case& c : cases) {
        auto writer = start(path(), /*profiling=*/true);
        awaitTask(writer->add(randomBytes(c.size)));
        QVariantMap statistics = writer->statistics();
        // Every full batch went to the worker: written already, or still on its way.
        EXPECT_EQ(statistics.value(QStringLiteral("workerBatches")).toLongLong() +
                      statistics.value(QStringLiteral("batchesInFlight")).toLongLong(),
                  c.batchesAfterAdd)
            << c.size;
        EXPECT_EQ(statistics.value(QStringLiteral("bufferedBytes")).toLongLong(), c.bufferedAfterAdd)
            << c.size;
        awaitTask(writer->close());
        statistics = writer->statistics();
        EXPECT_EQ(statistics.value(QStringLiteral("workerBatches")).toLongLong(), c.batchesAfterClose)
            << c.size;
        EXPECT_EQ(statistics.value(QStringLiteral("batchesInFlight")).toLongLong(), 0) << c.size;
        EXPECT_EQ(statistics.value(QStringLiteral("batchBytes")).toLongLong(), 65536);
        EXPECT_GE(statistics.value(QStringLiteral("workerMessages")).toString().size(), 1);
        EXPECT_EQ(QFileInfo(path()).size(), c.size);
    }
}

TEST_F(ArtifactWriterTest, ALongFileIsFlushedBehindItsWritesAndComesOutWhole) {
    // Long enough for the flushes behind the writes to start while the file still grows.
    const QByteArray bytes = randomBytes(80 * 1024 * 1024 + 5);
    auto writer = start(path(), /*profiling=*/true);
    EXPECT_EQ(awaitTask(writeAll(*writer, bytes, 1024 * 1024)), sha256Hex(bytes));
    EXPECT_EQ(MediaSamples::read(path()), bytes);
    EXPECT_EQ(writer->statistics().value(QStringLiteral("workerBytes")).toLongLong(), bytes.size());
}

TEST_F(ArtifactWriterTest, AddHoldsBackOnceTheWorkerHasEnoughBatches) {
    // However slow the worker, an upload keeps at most a few batches in memory.
    auto writer = start(path());
    const QByteArray bytes = randomBytes(4 * 1024 * 1024);
    for (qsizetype offset = 0; offset < bytes.size(); offset += 100000) {
        awaitTask(writer->add(bytes.mid(offset, 100000)));
        EXPECT_LE(writer->statistics().value(QStringLiteral("batchesInFlight")).toLongLong(),
                  ArtifactWriter::maxBatchesInFlight);
    }
    EXPECT_EQ(awaitTask(writer->close()), sha256Hex(bytes));
    EXPECT_EQ(MediaSamples::read(path()), bytes);
}

TEST_F(ArtifactWriterTest, WithoutProfilingTheStatisticsStayAtZero) {
    auto writer = start(path());
    awaitTask(writer->add(randomBytes(65536 + 10)));
    const QVariantMap statistics = writer->statistics();
    EXPECT_EQ(statistics.value(QStringLiteral("workerBatches")).toLongLong(), 0);
    EXPECT_EQ(statistics.value(QStringLiteral("workerBytes")).toLongLong(), 0);
    EXPECT_EQ(statistics.value(QStringLiteral("flushUs")).toLongLong(), 0);
    EXPECT_EQ(statistics.value(QStringLiteral("workerWrite")).toString(),
              QStringLiteral("{count=0,totalUs=0,avgUs=0,maxUs=0}"));
    EXPECT_EQ(statistics.value(QStringLiteral("bufferedBytes")).toLongLong(), 10);
    EXPECT_EQ(awaitTask(writer->close()).size(), 64);
}

TEST_F(ArtifactWriterTest, DisposeKeepsTheFullBatchesAndEndsTheWriter) {
    const QByteArray bytes = randomBytes(3 * 65536 + 100);
    auto writer = start(path());
    awaitTask(writer->add(bytes));
    writer->dispose();
    writer->dispose();
    // The partial batch is dropped; the file closes behind the batches written.
    EXPECT_TRUE(waitUntil([&] { return MediaSamples::read(path()) == bytes.left(3 * 65536); }));
    EXPECT_THROW(awaitTask(writer->add("more")), ArtifactWriterClosedError);
    EXPECT_THROW(awaitTask(writer->close()), ArtifactWriterClosedError);

    // After a close, dispose leaves the finished file alone.
    auto closed = start(path("closed"));
    awaitTask(closed->add(bytes));
    const QString digest = awaitTask(closed->close());
    closed->dispose();
    EXPECT_EQ(digest, sha256Hex(bytes));
    EXPECT_EQ(MediaSamples::read(path("closed")), bytes);
    EXPECT_THROW(awaitTask(closed->close()), ArtifactWriterClosedError);
}

TEST_F(ArtifactWriterTest, DisposeAndDropWhileAnAddWaitsOnTheWorker) {
    // The upload is cancelled while its body is being written: the waiting add ends with the writer
    // gone, and nothing it touches afterwards may be freed memory. The file is a pipe that nobody
    // reads yet, so the worker is surely still writing when the add has to wait for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto writer = start(path());
    QCoro::Task<void> adding = writer->add(randomBytes(8 * 1024 * 1024));
    ASSERT_FALSE(adding.isReady());
    writer->dispose();
    writer.reset();

    // Reading lets the worker finish the batch it writes; the abort behind it closes the pipe.
    ::fcntl(reader, F_SETFL, 0);
    qint64 delivered = 0;
    std::thread draining([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
            delivered += got;
    });
    EXPECT_THROW(awaitTask(std::move(adding)), ArtifactWriterClosedError);
    draining.join();
    ::close(reader);
    EXPECT_EQ(delivered % 65536, 0);
    EXPECT_LT(delivered, 8 * 1024 * 1024);
}

TEST_F(ArtifactWriterTest, FileSystemFailuresKeepTheirKind) {
    try {
        start(dir.filePath(QStringLiteral("missing/part")));
        ADD_FAILURE() << "started in a missing folder";
    } catch (const RecordFileSystemError& error) {
        EXPECT_TRUE(
            QString::fromUtf8(error.what()).startsWith(QStringLiteral("Artifact writer could not start")));
    }

    QString whyNot;
    std::optional<SmallVolume> volume = SmallVolume::mount(1024 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    auto writer = start(QDir(volume->path()).filePath(QStringLiteral("part")));
    try {
        // Past the volume by more than the batches the worker may hold when an add returns.
        awaitTask(writer->add(randomBytes(4 * 1024 * 1024)));
        ADD_FAILURE() << "wrote 4 MiB to a 1 MiB volume";
    } catch (const RecordFileSystemError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Artifact write failed")));
    }
    // A failed write closes the writer for good.
    EXPECT_THROW(awaitTask(writer->add("x")), ArtifactWriterClosedError);
    EXPECT_THROW(awaitTask(writer->close()), ArtifactWriterClosedError);
    writer->dispose();
}

TEST_F(ArtifactWriterTest, ABatchThatFailsAfterAddReturnedFailsTheClose) {
    QString whyNot;
    std::optional<SmallVolume> volume = SmallVolume::mount(1024 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    // The volume is full before the upload starts.
    QFile filler(QDir(volume->path()).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(65536, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    auto writer = start(QDir(volume->path()).filePath(QStringLiteral("part")));
    // One batch is only handed over: its failure is not known yet.
    awaitTask(writer->add(randomBytes(65536)));
    try {
        awaitTask(writer->close());
        ADD_FAILURE() << "closed with a batch that found no room";
    } catch (const RecordFileSystemError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Artifact write failed")));
    }
    EXPECT_THROW(awaitTask(writer->add("x")), ArtifactWriterClosedError);
    writer->dispose();

    // The same failure behind an add: the next add reports it once the batch has ended.
    auto next = start(QDir(volume->path()).filePath(QStringLiteral("next")));
    awaitTask(next->add(randomBytes(65536)));
    EXPECT_TRUE(waitUntil([&] {
        try {
            awaitTask(next->add("y"));
            return false;
        } catch (const RecordFileSystemError& error) {
            return QString::fromUtf8(error.what()).startsWith(QStringLiteral("Artifact write failed"));
        }
    }));
    EXPECT_THROW(awaitTask(next->close()), ArtifactWriterClosedError);
    next->dispose();
}
