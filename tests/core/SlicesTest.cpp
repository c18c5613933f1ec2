/*
 * Checks runOnSlices, which splits a range of indexes among several calls of one function and
 * returns when they are done. Slices may run on other threads, so the tests count in atomics and
 * read them only after the call.
 */
#include "core/Slices.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Slices, EveryIndexIsInExactlyOneSliceAndTheFirstRunsOnTheCaller) {
    struct Case {
        qsizetype size;
        int slices;
    };
    // With 5 indexes and 8 slices some slices may be empty, so begin may equal end. With size 0,
    // slice 0 must still be called, or firstOnCaller would stay false.
    for (const Case& c : {Case{0, 3}, Case{1, 1}, Case{5, 8}, Case{1'000, 8}, Case{1'001, 7}}) {
        std::vector<std::atomic<int>> visits(size_t(c.size));
        std::atomic<bool> firstOnCaller = false;
        const std::thread::id caller = std::this_thread::get_id();
        runOnSlices(c.size, c.slices, [&](int slice, qsizetype begin, qsizetype end) {
            EXPECT_LE(begin, end);
            if (slice == 0)
                firstOnCaller = std::this_thread::get_id() == caller;
            for (qsizetype i = begin; i < end; ++i)
                ++visits[size_t(i)];
        });
        EXPECT_TRUE(firstOnCaller) << c.size;
        for (qsizetype i = 0; i < c.size; ++i)
            ASSERT_EQ(visits[size_t(i)], 1) << c.size << " slices " << c.slices << " index " << i;
    }
}

TEST(Slices, AnExceptionComesOutOnceEverySliceIsDone) {
    std::atomic<int> done = 0;
    EXPECT_THROW(runOnSlices(8, 4,
                             [&](int slice, qsizetype, qsizetype) {
                                 if (slice == 2)
                                     throw std::runtime_error("slice failed");
                                 // The delay keeps the other three slices busy when slice 2
                                 // throws, so a call that did not wait for them would leave done
                                 // below 3.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 ++done;
                             }),
                 std::runtime_error);
    EXPECT_EQ(done, 3);
}

} // namespace
