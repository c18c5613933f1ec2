#pragma once

#include "Percentile.h"
#include "session/media/MediaDevices.h"

#include <set>
#include <vector>

// The stamped frames a receiver saw (MediaDevices::FrameStamp): each one's time from its stamp to its
// arrival, and their numbers, unwrapped from the 16 bits a stamp carries, to tell how many never came.
// Not locked: its owner guards it when frames arrive on another thread.
class StampTally {
public:
    void add(const MediaDevices::FrameStamp& stamp, quint32 nowMicros) {
        latenciesMs_.push_back(double(quint32(nowMicros - stamp.monotonicMicros)) / 1000.0);
        qint64 number = stamp.frame;
        if (!seen_.empty())
            number += (*seen_.rbegin() - number + 32768) / 65536 * 65536;
        seen_.insert(number);
    }
    void clear() {
        latenciesMs_.clear();
        seen_.clear();
    }

    double latencyMs(double share) const { return percentile(latenciesMs_, share); }
    int received() const { return int(seen_.size()); }
    // Numbers between the first and the last seen that never arrived.
    double lost() const {
        const qint64 span = seen_.empty() ? 0 : *seen_.rbegin() - *seen_.begin() + 1;
        return double(span - qint64(seen_.size()));
    }

private:
    std::vector<double> latenciesMs_;
    std::set<qint64> seen_;
};
