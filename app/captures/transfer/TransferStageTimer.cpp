/*
 * Divides the time of one stopwatch among named stages: enterStage charges the time since the last
 * switch to the stage being left, and snapshot adds the open stage's share without closing it.
 * When disabled, the stopwatch is never started or read.
 */
#include "captures/transfer/TransferStageTimer.h"

#include <QMap>
#include <QStringList>

TransferStageTimer::TransferStageTimer(bool enabled)
    : enabled_(enabled) {
    if (enabled_)
        stopwatch_.start();
}

qint64 TransferStageTimer::elapsedUs() const {
    return enabled_ ? stopwatch_.nsecsElapsed() / 1000 : 0;
}

void TransferStageTimer::enterStage(const QString& name) {
    if (!enabled_)
        return;
    const qint64 now = elapsedUs();
    // A stage entered again adds up: 200 us and later 300 us give 500.
    stageTotals_[currentStage_] += now - stageStartUs_;
    currentStage_ = name;
    stageStartUs_ = now;
}

bool TransferStageTimer::shouldEmitProfile() {
    if (!enabled_)
        return false;
    // The first profile also waits 5 s, and the wait restarts at each emission: after one at 7200
    // ms the next comes at 12200 ms at the earliest.
    const qint64 now = stopwatch_.elapsed();
    if (now - lastProfileMs_ < 5000)
        return false;
    lastProfileMs_ = now;
    return true;
}

QVariantMap TransferStageTimer::snapshot() const {
    // The stages in name order, as one text: "{stage=us,...}".
    QMap<QString, qint64> stages;
    for (auto stage = stageTotals_.cbegin(); stage != stageTotals_.cend(); ++stage)
        stages.insert(stage.key(), stage.value());
    // Added to the local copy only, so taking a snapshot does not disturb the measurement.
    stages[currentStage_] += elapsedUs() - stageStartUs_;
    QStringList parts;
    for (auto stage = stages.cbegin(); stage != stages.cend(); ++stage)
        parts.append(stage.key() + QLatin1Char('=') + QString::number(stage.value()));
    return {{QStringLiteral("stagesUs"), QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}')},
            {QStringLiteral("bodyWait"), bodyWait.text()},
            {QStringLiteral("writerRoundTrip"), writerRoundTrip.text()},
            {QStringLiteral("bodyChunks"), bodyChunks.count},
            {QStringLiteral("bodyChunkBytesAvg"),
             bodyChunks.count == 0 ? 0 : bodyChunks.total / bodyChunks.count},
            {QStringLiteral("bodyChunkBytesMax"), bodyChunks.max}};
}
