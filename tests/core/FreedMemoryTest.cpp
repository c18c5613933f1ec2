#include "core/FreedMemory.h"

#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// Sessions and uploads that end together each ask for a trim. In a sanitizer build, whose allocator
// leaves glibc's heaps unused, trims that ran at once as this program's first read those heaps while
// one of them was still setting them up, and crashed.
TEST(FreedMemory, TrimsAskedForTogetherRunOneAfterAnother) {
    QThreadPool* workers = QThreadPool::globalInstance();
    workers->setMaxThreadCount(8);
    for (int i = 0; i < 32; ++i)
        returnFreedMemoryLater();
    EXPECT_TRUE(workers->waitForDone(30000));
}

} // namespace
