#pragma once

#include "captures/transfer/TransferStatistic.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariantMap>

// Where the time of one upload goes, by named stage, with the waits for body chunks and the writer's
// round trips; a profiling aid that measures only while capture profiling is on and otherwise does
// nothing at all. Used on one thread.
class TransferStageTimer {
public:
    explicit TransferStageTimer(bool enabled);

    bool enabled() const { return enabled_; }
    // Closes the current stage's time and starts the named one.
    void enterStage(const QString& name);
    // True at most once per 5 s, and never when disabled.
    bool shouldEmitProfile();
    // stagesUs (per stage, the current one with its running time), bodyWait, writerRoundTrip, bodyChunks,
    // bodyChunkBytesAvg and bodyChunkBytesMax.
    QVariantMap snapshot() const;
    // Microseconds since the timer was made; 0 when disabled.
    qint64 elapsedUs() const;

    TransferStatistic bodyWait;        // microseconds waited for each body chunk
    TransferStatistic writerRoundTrip; // microseconds per round trip to the writer worker
    TransferStatistic bodyChunks;      // bytes per body chunk

private:
    bool enabled_;
    QElapsedTimer stopwatch_;
    QHash<QString, qint64> stageTotals_;
    QString currentStage_ = QStringLiteral("setup");
    qint64 stageStartUs_ = 0;
    qint64 lastProfileMs_ = 0;
};
