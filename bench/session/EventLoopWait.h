#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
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
