/*
 * Lowers this process's soft descriptor limit, has raiseDescriptorLimit() raise it and reads the
 * result back from the system. The limit applies to the whole process, so the original values are
 * restored at the end.
 */
#include "startup/DescriptorLimit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(DescriptorLimitTest, RaisesTheSoftLimitToTheHardLimit) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 64)
        GTEST_SKIP() << "hard limit too low to lower the soft one below it";
    rlimit lowered = original;
    // Staying below the hard limit leaves something to raise: a hard limit of 512 gives 511, one
    // of 4096 gives 1024.
    lowered.rlim_cur = std::min<rlim_t>(original.rlim_max - 1, 1024);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    raiseDescriptorLimit();

    rlimit raised{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, original.rlim_max);
    EXPECT_EQ(raised.rlim_max, original.rlim_max);
    // Already at the hard limit: nothing to do, nothing changes.
    raiseDescriptorLimit();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, original.rlim_max);
    setrlimit(RLIMIT_NOFILE, &original);
}

} // namespace
