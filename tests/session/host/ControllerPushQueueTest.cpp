#include "session/host/ControllerPushQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A controller that answers each push only when the test lets it; it records the document revision
// that each push carried.
struct SlowController {
    int revision = 1;
    QList<int> sent;
    int inFlight = 0;
    int mostInFlight = 0;
    QList<Completion> answers;

    ControllerPushQueue::SendLatest sender() {
        return [this]() -> QCoro::Task<void> {
            sent.append(revision);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            answers.append(Completion());
            const Completion answer = answers.last();
            co_await answer.wait();
            --inFlight;
        };
    }
};

QCoro::Task<void> pushAndCount(ControllerPushQueue& queue, int& done) {
    co_await queue.push();
    ++done;
}

TEST(ControllerPushQueueTest, OnePushInFlightAndOneWaitingWithTheLatestDocument) {
    SlowController controller;
    ControllerPushQueue queue(controller.sender());
    int done = 0;
    pushAndCount(queue, done);
    // Three more revisions while the first push hangs: they fold into one waiting push.
    for (int revision = 2; revision <= 4; ++revision) {
        controller.revision = revision;
        pushAndCount(queue, done);
    }
    EXPECT_EQ(controller.sent, QList<int>{1});

    controller.answers[0].complete();
    ASSERT_TRUE(waitUntil([&] { return controller.sent.size() == 2; }));
    EXPECT_EQ(controller.sent[1], 4);
    EXPECT_EQ(done, 1);
    controller.answers[1].complete();
    EXPECT_TRUE(waitUntil([&] { return done == 4; }));
    EXPECT_EQ(controller.mostInFlight, 1);

    // Idle again: the next push goes out at once.
    controller.revision = 5;
    pushAndCount(queue, done);
    ASSERT_EQ(controller.sent, (QList<int>{1, 4, 5}));
    controller.answers[2].complete();
    EXPECT_TRUE(waitUntil([&] { return done == 5; }));
}

TEST(ControllerPushQueueTest, PushesOutliveTheQueue) {
    SlowController controller;
    int done = 0;
    {
        ControllerPushQueue queue(controller.sender());
        pushAndCount(queue, done);
    }
    controller.answers[0].complete();
    EXPECT_TRUE(waitUntil([&] { return done == 1; }));
}

} // namespace
