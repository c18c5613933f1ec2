#include "core/async/Completion.h"

#include "support/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Completion, WaitWithinEndsAtTheOutcomeOrTheLimit) {
    Completion never;
    EXPECT_FALSE(awaitTask(never.waitWithin(20)));

    Completion later;
    QTimer::singleShot(10,
                       [later]() mutable { later.fail(std::make_exception_ptr(std::runtime_error("no"))); });
    // An outcome within the limit ends the wait at once, its error kept for those who wait for it.
    EXPECT_TRUE(awaitTask(later.waitWithin(60000)));
    EXPECT_TRUE(later.hasFailed());

    Completion done;
    done.complete();
    EXPECT_TRUE(awaitTask(done.waitWithin(0)));
}
