#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

// Runs the event loop, sleeping while idle, until `done` holds or the limit passes; true when `done`
// holds. A busy processEvents loop would count its own spinning as the work being measured.
inline bool runUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    tick.start(20);
    if (!done())
        loop.exec();
    return done();
}

// The same inside a coroutine: `done` is checked every 20 ms, the event loop running in between.
inline QCoro::Task<bool> until(std::function<bool()> done, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return true;
}
