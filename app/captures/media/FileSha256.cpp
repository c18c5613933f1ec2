/*
 * Copies a file chunk by chunk and hashes the same bytes as they pass, so the digest needs no
 * second read of the file. The blocking copy does all the work; the worker variant runs it on the
 * capture file pool and awaits its outcome. A result is returned only after the flush to disk has
 * succeeded.
 */
#include "captures/media/FileSha256.h"

#include "captures/media/CaptureFileWorkers.h"
#include "captures/records/RecordErrors.h"
#include "core/async/WorkerTask.h"
#include "core/hash/Sha256Stream.h"

#include <QCoro/QCoroFuture>
#include <unistd.h>

namespace {

constexpr qint64 copyChunkBytes = 65536;

} // namespace

bool flushFileToDisk(QFile& file) {
    // QFile's own buffer must go to the system first; fdatasync alone would miss the bytes still
    // held there.
    return file.flush() && ::fdatasync(file.handle()) == 0;
}

HashedCopy copyFileWithSha256(const QString& sourcePath, const QString& destinationPath, qint64 maxBytes) {
    QFile destination(destinationPath);
    // Opened before the source, so a source that cannot be opened still leaves an empty
    // destination behind.
    if (!destination.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RecordFileSystemError(QStringLiteral("Could not open the copy"), destinationPath);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw RecordFileSystemError(QStringLiteral("Could not open the file to copy"), sourcePath);

    Sha256Stream hash;
    QByteArray chunk(copyChunkBytes, Qt::Uninitialized);
    qint64 count = 0;
    while (true) {
        const qint64 read = source.read(chunk.data(), copyChunkBytes);
        if (read < 0)
            throw RecordFileSystemError(QStringLiteral("Could not read the file to copy"), sourcePath);
        if (read == 0)
            break;
        count += read;
        // Reaching the limit exactly is fine. With a limit of 100000 and full chunks, the second
        // one makes 131072 and ends the loop with 65536 bytes written.
        if (count > maxBytes)
            break;
        if (destination.write(chunk.constData(), read) != read)
            throw RecordFileSystemError(QStringLiteral("Could not write the copy"), destinationPath);
        hash.add(QByteArrayView(chunk.constData(), read));
    }
    if (!flushFileToDisk(destination))
        throw RecordFileSystemError(QStringLiteral("Could not write the copy"), destinationPath);
    destination.close();
    return HashedCopy{count, hash.finishHex()};
}

QCoro::Task<HashedCopy> copyFileWithSha256InWorker(QString sourcePath, QString destinationPath,
                                                   qint64 maxBytes) {
    QFuture<HashedCopy> copying = runInWorker(&captureFileWorkers(), [sourcePath, destinationPath, maxBytes] {
        return copyFileWithSha256(sourcePath, destinationPath, maxBytes);
    });
    co_return co_await copying;
}
