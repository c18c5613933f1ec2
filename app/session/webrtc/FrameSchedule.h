#pragma once

#include <QtGlobal>

// The preview's frame-rate limit: one frame per interval on a steady schedule, so that the average
// rate is the limit even when frames arrive unevenly. A camera that runs at the limit itself stamps
// its frames a little early or late; a frame up to a quarter interval early still takes its slot,
// or such jitter would drop frames that the limit allows. A frame more than an interval off the
// schedule (after a pause) starts it again.
class FrameSchedule {
public:
    // Whether the frame stamped `at` passes under a limit of one frame per `interval` (both in ns;
    // no interval, no limit).
    bool admit(qint64 at, qint64 interval);

private:
    qint64 next_ = -1;
};
