#pragma once

#include <QString>
#include <optional>

// An inclusive range of IPv4 addresses, as the scanIpRange setting gives it: "a.b.c.d-e" (e replaces
// the last octet) or "a.b.c.d-w.x.y.z", white space around either side ignored.
struct IpRange {
    // The range is probed address by address: larger ranges (more than a /16) are refused rather than
    // listed, so that a typing slip like 0.0.0.0-255.255.255.255 never means four billion probes.
    static constexpr quint64 maxAddresses = 65536;

    quint32 start = 0;
    quint32 end = 0;

    quint64 size() const { return quint64(end) - start + 1; }

    friend bool operator==(const IpRange&, const IpRange&) = default;
};

// The outcome of reading a range text: the range, or the reason there is none.
struct IpRangeParse {
    std::optional<IpRange> range;
    QString error; // empty when there is a range
};

IpRangeParse parseIpRange(const QString& text);
