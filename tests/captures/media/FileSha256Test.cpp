/*
 * Checks the copy that hashes while it writes, both through its worker and called directly. Each
 * size is copied once with a maximum that just fits and once with one byte too few, and the digest
 * must always describe what reached the destination.
 */
#include "captures/media/FileSha256.h"

#include "MediaSamples.h"
#include "captures/records/RecordErrors.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(FileSha256, CopiesAndHashesUpToTheMaximum) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    // Covers the empty file, a single byte, both neighbours of 65536 and a length that is no
    // multiple of it.
    for (const qsizetype size : {0, 1, 65535, 65536, 65537, 300000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + size);
        const QString source = MediaSamples::write(dir.path(), QStringLiteral("source"), bytes);

        // Exactly the size: all of it, hashed.
        HashedCopy result = awaitTask(copyFileWithSha256InWorker(source, copy, size));
        EXPECT_EQ(result.bytesRead, size);
        EXPECT_EQ(result.sha256, sha256Hex(bytes));
        EXPECT_EQ(MediaSamples::read(copy), bytes);

        // One byte less allowed: the count passes the maximum and only whole chunks below it are written.
        if (size == 0)
            continue;
        // The destination still holds the full copy from above, so it has to be replaced, not just
        // overwritten at the front. For size 1 the maximum is 0: the count exceeds it, the file
        // ends up empty and the digest is that of no bytes.
        result = copyFileWithSha256(source, copy, size - 1);
        EXPECT_GT(result.bytesRead, size - 1) << size;
        const QByteArray written = MediaSamples::read(copy);
        EXPECT_LT(written.size(), size) << size;
        EXPECT_EQ(written, bytes.left(written.size()));
        EXPECT_EQ(result.sha256, sha256Hex(written));
    }
}

TEST(FileSha256, FileSystemFailuresKeepTheirKind) {
    QTemporaryDir dir;
    const QString source = MediaSamples::write(dir.path(), QStringLiteral("source"), "bytes");
    EXPECT_THROW(awaitTask(copyFileWithSha256InWorker(dir.filePath(QStringLiteral("gone")),
                                                      dir.filePath(QStringLiteral("copy")), 10)),
                 RecordFileSystemError);
    // The directory "no" does not exist, so here opening the destination fails, whereas above it
    // was the source.
    EXPECT_THROW(awaitTask(copyFileWithSha256InWorker(source, dir.filePath(QStringLiteral("no/copy")), 10)),
                 RecordFileSystemError);
}
