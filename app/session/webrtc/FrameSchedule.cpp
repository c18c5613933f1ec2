#include "session/webrtc/FrameSchedule.h"

bool FrameSchedule::admit(qint64 at, qint64 interval) {
    if (interval <= 0)
        return true;
    const qint64 slack = interval / 4;
    if (next_ >= 0) {
        // Since the last frame that passed: too early for the next slot.
        if (at >= next_ - 2 * interval && at < next_ - slack)
            return false;
        if (at >= next_ - slack && at < next_ + interval) {
            next_ += interval;
            return true;
        }
    }
    next_ = at + interval;
    return true;
}
