#include "session/webrtc/FrameSchedule.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr qint64 ms = 1'000'000;
constexpr qint64 at30 = 33'333'333; // one frame per 1/30 s

// How many of the frames stamped at `stamps` pass under the limit.
int admitted(const std::vector<qint64>& stamps, qint64 interval) {
    FrameSchedule schedule;
    int passed = 0;
    for (const qint64 at : stamps)
        passed += schedule.admit(at, interval) ? 1 : 0;
    return passed;
}

// Frames every `step` ns from 0, each moved by the next of `jitter` in turn.
std::vector<qint64> frames(int count, qint64 step, const std::vector<qint64>& jitter = {0}) {
    std::vector<qint64> stamps;
    for (int i = 0; i < count; ++i)
        stamps.push_back(i * step + jitter[size_t(i) % jitter.size()]);
    return stamps;
}

struct Case {
    const char* name;
    std::vector<qint64> stamps;
    qint64 interval;
    int expected;
};

TEST(FrameSchedule, PassesWhatTheLimitAllowsAndNoMore) {
    const std::vector<Case> cases{
        {"no limit", frames(90, 16 * ms), 0, 90},
        {"a camera at the limit", frames(300, at30), at30, 300},
        // A few milliseconds early or late around the limit's own rate: every frame still passes.
        {"a camera at the limit with jitter", frames(300, at30, {0, -3 * ms, 2 * ms, -5 * ms, 4 * ms}), at30,
         300},
        {"60 fps under a limit of 30", frames(600, at30 / 2), at30, 300},
        {"60 fps with jitter under a limit of 30", frames(600, at30 / 2, {0, -2 * ms, 2 * ms}), at30, 300},
        {"30 fps under a limit of 15", frames(300, at30), 2 * at30, 150},
        // Frames close together never beat the limit on average.
        {"a burst", frames(100, 1 * ms), at30, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(admitted(c.stamps, c.interval), c.expected) << c.name;
}

TEST(FrameSchedule, APauseStartsTheScheduleAgain) {
    FrameSchedule schedule;
    EXPECT_TRUE(schedule.admit(0, at30));
    EXPECT_TRUE(schedule.admit(at30, at30));
    // Two seconds without frames: the next one passes and the schedule follows it.
    EXPECT_TRUE(schedule.admit(2000 * ms, at30));
    EXPECT_FALSE(schedule.admit(2000 * ms + 10 * ms, at30));
    EXPECT_TRUE(schedule.admit(2000 * ms + at30, at30));
}

} // namespace
