#pragma once

#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>

// The outcome of a hashed copy: how many bytes the source gave and the SHA-256 (64 lower-case
// hexadecimal characters) of the bytes written.
struct HashedCopy {
    qint64 bytesRead = 0;
    QString sha256;
};

// Copies `sourcePath` to `destinationPath` (created, or emptied when it exists) in chunks while
// hashing what it writes, and flushes the copy to disk. Reading stops at the first chunk that takes
// the count above `maxBytes`; that chunk is neither written nor hashed, and the count returned is
// above `maxBytes`, telling the caller that the source is larger than expected. A file that cannot
// be opened, read, written or flushed fails with RecordFileSystemError; the destination then stays
// for the caller to delete. Blocking.
HashedCopy copyFileWithSha256(const QString& sourcePath, const QString& destinationPath, qint64 maxBytes);

// copyFileWithSha256 on a worker thread, so that the UI thread neither reads nor hashes the file.
QCoro::Task<HashedCopy> copyFileWithSha256InWorker(QString sourcePath, QString destinationPath,
                                                   qint64 maxBytes);

// Pushes what the file holds to the disk (the system's buffers included); false when that fails.
bool flushFileToDisk(QFile& file);
