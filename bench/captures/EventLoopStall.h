#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <algorithm>

// How long the event loop of this process was kept from its work: a timer at a short period notes
// how late each tick comes. A tick later than its period by N ms means the loop was held that long,
// by a callback of ours or, on a loaded machine, by the system waking or scheduling the thread late.
// The CPU time the thread used between two ticks (/proc/thread-self/schedstat) is reported apart:
// that is what our own code held the loop, so it can be told from the machine's share. (Blocking
// calls would not count there; the loop threads measured here make none but their polls.)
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
        ranNs_ = cpuTimeNs();
    }

    // The latest tick, however it came late.
    double longestMs() const { return double(longestNs_) / 1e6; }
    // The most CPU time the thread used between two ticks: how long our code held the loop.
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
    // Nanoseconds this thread has run on a CPU since it started, or -1.
    qint64 cpuTimeNs() {
        if (!schedstat_.isOpen() || !schedstat_.seek(0))
            return -1;
        const QList<QByteArray> fields = schedstat_.read(128).split(' ');
        return fields.size() >= 2 ? fields[0].toLongLong() : -1;
    }

    void tick() {
        const qint64 late = since_.nsecsElapsed() - periodNs_;
        since_.start();
        const qint64 ran = cpuTimeNs();
        const qint64 held = ran >= 0 && ranNs_ >= 0 ? ran - ranNs_ : late;
        ranNs_ = ran;
        longestNs_ = std::max(longestNs_, late);
        longestHeldNs_ = std::max(longestHeldNs_, held);
        overLimit_ += late > stallLimitNs ? 1 : 0;
        heldOverLimit_ += held > stallLimitNs ? 1 : 0;
    }

    qint64 periodNs_;
    QTimer timer_;
    QFile schedstat_;
    QElapsedTimer since_;
    qint64 ranNs_ = -1;
    qint64 longestNs_ = 0;
    qint64 longestHeldNs_ = 0;
    int overLimit_ = 0;
    int heldOverLimit_ = 0;
};
