#pragma once

#include <QHash>
#include <QString>
#include <functional>

// A token bucket per remote address: `limit` requests at once, then one more every 60 / limit
// seconds, counted in whole tokens from the last refill that granted one. Runs on the monotonic
// clock, so changing the wall clock neither blocks nor frees anybody.
class RateLimiter {
public:
    // Microseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    static qint64 monotonicMicros();

    static constexpr qint64 windowMicros = 60'000'000;

    explicit RateLimiter(int limit, Clock clock = &RateLimiter::monotonicMicros);

    int limit() const { return limit_; }

    // True when the request may proceed (one token taken).
    bool tryAcquire(const QString& address);

    qsizetype bucketCount() const { return buckets_.size(); }

private:
    struct Bucket {
        int tokens;
        qint64 lastRefill;
    };

    int limit_;
    Clock clock_;
    QHash<QString, Bucket> buckets_;
};

inline bool tryAcquireRateLimit(RateLimiter& limiter, const QString& address) {
    return limiter.tryAcquire(address);
}
