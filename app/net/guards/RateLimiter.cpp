/*
 * Limits requests per address with token buckets that are refilled on demand, when an address
 * asks, instead of by a timer. Each call first drops long-idle buckets, which would be full again
 * anyway.
 */
#include "net/guards/RateLimiter.h"

#include <QElapsedTimer>
#include <algorithm>

qint64 RateLimiter::monotonicMicros() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1000;
}

RateLimiter::RateLimiter(int limit, Clock clock)
    : limit_(limit)
    , clock_(std::move(clock)) {}

bool RateLimiter::tryAcquire(const QString& address) {
    const qint64 now = clock_();
    // Addresses idle for more than two windows start again with a full bucket.
    buckets_.removeIf([now](const auto& item) { return now - item.value().lastRefill > 2 * windowMicros; });

    auto found = buckets_.find(address);
    if (found == buckets_.end()) {
        found = buckets_.insert(address, Bucket{limit_, now});
    } else {
        // With a limit of 30, five seconds give 30 * 5 / 60 = 2 whole tokens.
        const qint64 gained = qint64(limit_) * (now - found->lastRefill) / windowMicros;
        if (gained >= 1) {
            found->tokens = int(std::min<qint64>(limit_, std::max<qint64>(0, found->tokens + gained)));
            // Moved only when a token was gained; otherwise frequent calls would keep discarding
            // the time that adds up to the next one.
            found->lastRefill = now;
        }
    }
    if (found->tokens < 1)
        return false;
    --found->tokens;
    return true;
}
