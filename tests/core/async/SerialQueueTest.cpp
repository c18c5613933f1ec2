/*
 * Checks that operations queued together run strictly one after another, and that a completion
 * hands its one outcome to everybody who waits for it. The operations write their start and end
 * into one shared log, so any overlap would show in the order of the numbers. The tasks are
 * awaited in another order than they were queued, which shows that each result or error stays with
 * its own task.
 */
#include "core/async/SerialQueue.h"

#include "core/async/Completion.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An operation that records its start, waits (so later ones could overtake it), then records its end.
QCoro::Task<int> step(std::vector<int>& log, int n, std::chrono::milliseconds pause, bool fail) {
    log.push_back(n);
    co_await QCoro::sleepFor(pause);
    log.push_back(-n);
    if (fail)
        throw std::runtime_error("step failed");
    co_return n;
}

} // namespace

TEST(SerialQueue, RunsOneAtATimeInQueueOrderWhateverTheOutcome) {
    SerialQueue queue;
    std::vector<int> log;
    // The first waits longest: without the queue the others would finish first.
    QCoro::Task<int> first = queue.run<int>([&] { return step(log, 1, 30ms, false); });
    QCoro::Task<int> second = queue.run<int>([&] { return step(log, 2, 10ms, true); });
    QCoro::Task<int> third = queue.run<int>([&] { return step(log, 3, 0ms, false); });
    EXPECT_FALSE(queue.isIdle());
    // Waiting for the last task first drives the two before it as well; the error of the second
    // must not keep the third from running.
    EXPECT_EQ(awaitTask(std::move(third)), 3);
    EXPECT_EQ(awaitTask(std::move(first)), 1);
    EXPECT_THROW(awaitTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(log, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_TRUE(queue.isIdle());
}

TEST(SerialQueue, CompletionReachesEveryWaiterAndLateComers) {
    Completion failed;
    QCoro::Task<void> early = failed.wait();
    failed.fail(std::make_exception_ptr(std::runtime_error("start-up failed")));
    // The first outcome stands: completing after the failure changes nothing, so the early waiter
    // and the late one both get the error.
    failed.complete();
    EXPECT_TRUE(failed.hasFailed());
    EXPECT_THROW(awaitTask(std::move(early)), std::runtime_error);
    EXPECT_THROW(awaitTask(failed.wait()), std::runtime_error);

    Completion done;
    std::vector<QCoro::Task<void>> waiters;
    for (int i = 0; i < 100; ++i)
        waiters.push_back(done.wait());
    done.complete();
    for (QCoro::Task<void>& waiter : waiters)
        EXPECT_NO_THROW(awaitTask(std::move(waiter)));
}
