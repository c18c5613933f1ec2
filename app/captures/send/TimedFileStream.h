#pragma once

#include "captures/transfer/TransferStageTimer.h"

#include <QFile>
#include <QIODevice>
#include <memory>

// A file read as an upload body, its reads counted in the stage timer (wait per chunk and chunk size)
// while profiling is on. Random access, so that the HTTPS client streams it from disk in pieces and
// never holds it whole.
class TimedFileStream : public QIODevice {
public:
    TimedFileStream(const QString& path, std::shared_ptr<TransferStageTimer> timer);

    // Opens the file for reading; false with errorString() when it cannot be read.
    bool openFile();
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 position) override;
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    std::shared_ptr<TransferStageTimer> timer_;
};
