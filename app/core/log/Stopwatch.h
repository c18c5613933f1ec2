#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <optional>

// Measures time on the monotonic clock; once stopped it keeps the time it had reached.
class Stopwatch {
public:
    // Starts again from zero.
    void restart() {
        timer_.start();
        stoppedAtMs_.reset();
    }
    void stop() {
        if (timer_.isValid() && !stoppedAtMs_)
            stoppedAtMs_ = timer_.elapsed();
    }
    // Whole milliseconds since the start, until the stop; 0 when never started.
    qint64 elapsedMs() const {
        if (stoppedAtMs_)
            return *stoppedAtMs_;
        return timer_.isValid() ? timer_.elapsed() : 0;
    }

private:
    QElapsedTimer timer_;
    std::optional<qint64> stoppedAtMs_;
};
