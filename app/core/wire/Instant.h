#pragma once

#include <QtGlobal>
#include <compare>

// A point in time with microsecond precision. `utc` tells whether it was given as a UTC instant: a
// time read without zone is local and is never written where a UTC time is required.
class Instant {
public:
    constexpr Instant() = default;
    static constexpr Instant fromMicroseconds(qint64 sinceEpoch, bool utc = true) {
        Instant result;
        result.micros_ = sinceEpoch;
        result.utc_ = utc;
        return result;
    }
    // The wall clock now, as a UTC instant.
    static Instant nowUtc();

    constexpr qint64 microsecondsSinceEpoch() const { return micros_; }
    constexpr bool isUtc() const { return utc_; }
    constexpr Instant toUtc() const { return fromMicroseconds(micros_, true); }

    constexpr Instant addMicroseconds(qint64 delta) const { return fromMicroseconds(micros_ + delta, utc_); }

    friend constexpr bool operator==(const Instant&, const Instant&) = default;
    // Orders by the point in time only.
    friend constexpr std::strong_ordering operator<=>(const Instant& a, const Instant& b) {
        return a.micros_ <=> b.micros_;
    }

    // The largest distance from the epoch that an instant may have: 100,000,000 days either way.
    static constexpr qint64 maxMicroseconds = 8'640'000'000'000'000'000;

private:
    qint64 micros_ = 0;
    bool utc_ = true;
};
