/*
 * Exercises library functions that are looked up at their first call, from three sides: the
 * arguments of that call arrive intact, several threads may make it at once, and a failed load or
 * lookup ends the program with a message. The first two tests call GStreamer by its ordinary
 * names. The death tests build a LazyLibraries over a local slot array and call resolve
 * themselves.
 */
#include "lazylib/LazyLibraries.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Each test runs in a program of its own, so every call below is its function's first: the one that
// goes through the lookup.

TEST(LazyLibraries, AFirstCallKeepsItsArgumentsWhateverTheirKinds) {
    gst_init(nullptr, nullptr);
    // Variadic, with a double among the integers and strings, and past the six argument registers, so
    // that the last fields reach the function on the stack.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 1280, "ratio", G_TYPE_DOUBLE,
                                        1.25, "format", G_TYPE_STRING, "I420", "height", G_TYPE_INT, 720,
                                        "gain", G_TYPE_DOUBLE, -3.5, "depth", G_TYPE_INT, 8, nullptr);
    ASSERT_NE(caps, nullptr);
    const GstStructure* fields = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    int depth = 0;
    double ratio = 0;
    double gain = 0;
    EXPECT_STREQ(gst_structure_get_name(fields), "video/x-raw");
    EXPECT_TRUE(gst_structure_get_int(fields, "width", &width) &&
                gst_structure_get_int(fields, "height", &height) &&
                gst_structure_get_int(fields, "depth", &depth));
    EXPECT_TRUE(gst_structure_get_double(fields, "ratio", &ratio) &&
                gst_structure_get_double(fields, "gain", &gain));
    EXPECT_STREQ(gst_structure_get_string(fields, "format"), "I420");
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(ratio, 1.25);
    EXPECT_EQ(gain, -3.5);
    gst_caps_unref(caps);
}

TEST(LazyLibraries, FirstCallsFromManyThreadsAtOnceAllReachTheirFunctions) {
    constexpr int threads = 8;
    // The latch opens only once all eight threads have arrived, so their first calls start close
    // together instead of following one that has already finished the lookup.
    std::latch ready(threads);
    std::vector<int> divisors(threads);
    std::vector<guint> majors(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&, i] {
            ready.arrive_and_wait();
            // Each thread has its own operands and its own result element, so a mixed-up argument
            // shows and no lock is needed: for i = 2 the divisor of 36 and 54 is 18, which is 6 *
            // 3.
            divisors[i] = gst_util_greatest_common_divisor(12 * (i + 1), 18 * (i + 1));
            guint minor = 0;
            guint micro = 0;
            guint nano = 0;
            gst_version(&majors[i], &minor, &micro, &nano);
        });
    for (std::thread& thread : running)
        thread.join();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(divisors[i], 6 * (i + 1));
        EXPECT_EQ(majors[i], guint(GST_VERSION_MAJOR));
    }
}

TEST(LazyLibrariesDeathTest, AProgramWhoseLibrariesCannotLoadEndsSayingWhy) {
    const char* const sonames[] = {"libvistaro-nowhere.so.0"};
    void* slots[1] = {};
    const LazyLibraries libraries("Nowhere", sonames, slots);
    // EXPECT_DEATH runs the call in a child process and matches the pattern against its error
    // output, so the test itself goes on.
    EXPECT_DEATH(libraries.resolve(0, "nothing"),
                 "Nowhere cannot be loaded, and the program ends: libvistaro-nowhere");
}

TEST(LazyLibrariesDeathTest, AProgramCallingAFunctionTheLibrariesLackEndsSayingWhich) {
    const char* const sonames[] = {"libgstreamer-1.0.so.0"};
    void* slots[2] = {};
    const LazyLibraries libraries("GStreamer", sonames, slots);
    // A successful resolve both returns the address and stores it in the slot of the same index,
    // here slot 0.
    EXPECT_NE(libraries.resolve(0, "gst_init"), nullptr);
    EXPECT_NE(slots[0], nullptr);
    EXPECT_DEATH(libraries.resolve(1, "gst_no_such_function"),
                 "GStreamer has no function gst_no_such_function and the program ends");
}

} // namespace
