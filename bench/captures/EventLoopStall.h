#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <algorithm>

// How long the event loop of this process was kept from its work: a timer at a short period notes
// how late each tick comes. A tick later than its period by N ms means the loop was held that long,
// by a callback of ours or, on a loaded machine, by the scheduler giving the thread no CPU. The
// second share is read from the thread's run-queue wait (/proc/thread-self/schedstat) and reported
// apart, so that the stall our own code causes can be told from the machine's other load.
class EventLoopStallMeter {
public:
    static constexpr qint64 stallLimitNs = 16'000'000;

    explicit EventLoopStallMeter(int periodMs = 2)
        : periodNs_(qint64(periodMs) * 1'000'000) {
        schedstat_.setFileName(QStringLiteral("/proc/thread-self/schedstat"));
        schedstat_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(periodMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        reset();
        timer_.start();
    }

    // Forgets what was measured so far: the next figures cover what runs from now on.
    void reset() {
        longestNs_ = 0;
        longestHeldNs_ = 0;
        overLimit_ = 0;
        heldOverLimit_ = 0;
        since_.start();
        waitedNs_ = runQueueWaitNs();
    }

    // The latest tick, however it came late.
    double longestMs() const { return double(longestNs_) / 1e6; }
    // The latest tick less the time the thread waited for a CPU meanwhile: what this process held.
    double longestHeldMs() const { return double(longestHeldNs_) / 1e6; }
    int stallsOverLimit() const { return overLimit_; }
    int heldStallsOverLimit() const { return heldOverLimit_; }

    // The figures as the benchmark programs report them.
    QJsonObject figures() const {
        return {{QStringLiteral("longestStallMs"), longestMs()},
                {QStringLiteral("stallsOver16Ms"), stallsOverLimit()},
                {QStringLiteral("longestHeldStallMs"), longestHeldMs()},
                {QStringLiteral("heldStallsOver16Ms"), heldStallsOverLimit()}};
    }

private:
    // Nanoseconds this thread has waited on a run queue since it started, or -1.
    qint64 runQueueWaitNs() {
        if (!schedstat_.isOpen() || !schedstat_.seek(0))
            return -1;
        const QList<QByteArray> fields = schedstat_.read(128).split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() : -1;
    }

    void tick() {
        const qint64 late = since_.nsecsElapsed() - periodNs_;
        since_.start();
        const qint64 waited = runQueueWaitNs();
        const qint64 held = waited >= 0 && waitedNs_ >= 0 ? late - (waited - waitedNs_) : late;
        waitedNs_ = waited;
        longestNs_ = std::max(longestNs_, late);
        longestHeldNs_ = std::max(longestHeldNs_, held);
        overLimit_ += late > stallLimitNs ? 1 : 0;
        heldOverLimit_ += held > stallLimitNs ? 1 : 0;
    }

    qint64 periodNs_;
    QTimer timer_;
    QFile schedstat_;
    QElapsedTimer since_;
    qint64 waitedNs_ = -1;
    qint64 longestNs_ = 0;
    qint64 longestHeldNs_ = 0;
    int overLimit_ = 0;
    int heldOverLimit_ = 0;
};
