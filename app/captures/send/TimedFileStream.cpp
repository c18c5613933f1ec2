/*
 * Serves a file on disk as a random-access upload body and times the reads while the shared stage
 * timer is enabled. openFile must succeed before anything is read.
 */
#include "captures/send/TimedFileStream.h"

TimedFileStream::TimedFileStream(const QString& path, std::shared_ptr<TransferStageTimer> timer)
    : file_(path)
    , timer_(std::move(timer)) {}

bool TimedFileStream::openFile() {
    // The inner file opens first, so a failure leaves this device closed with the file's error
    // text.
    if (!file_.open(QIODevice::ReadOnly)) {
        setErrorString(file_.errorString());
        return false;
    }
    return QIODevice::open(QIODevice::ReadOnly);
}

bool TimedFileStream::seek(qint64 position) {
    // Both positions must move: the base class tracks the logical offset, while readData takes
    // bytes from wherever file_ stands.
    return QIODevice::seek(position) && file_.seek(position);
}

void TimedFileStream::close() {
    QIODevice::close();
    file_.close();
}

qint64 TimedFileStream::readData(char* data, qint64 maxSize) {
    if (!timer_->enabled())
        return file_.read(data, maxSize);
    const qint64 start = timer_->elapsedUs();
    const qint64 read = file_.read(data, maxSize);
    timer_->bodyWait.add(timer_->elapsedUs() - start);
    if (read > 0)
        timer_->bodyChunks.add(read);
    else if (read < 0)
        setErrorString(file_.errorString());
    return read;
}
