/*
 * Drives KeepAwake with a fake lock service and checks which switches its set of reasons leads to.
 * Callers name a reason as active or not, and the fake notes the value of each switch that reaches
 * it. Switches run asynchronously and in a queue, so a test awaits a release or polls the fake
 * before it compares the calls. The last test goes through the process-wide functions instead of
 * an object of its own.
 */
#include "core/power/KeepAwake.h"

#include "core/async/Completion.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Records every switch; a switch may wait for a gate and may fail.
class FakeWakeLock : public WakeLockService {
public:
    // The call is noted before the wait, so a test can see a switch that has started but is still
    // held at the gate. The throw comes after the running count is lowered, which keeps the count
    // balanced for failing switches too.
    QCoro::Task<void> toggle(bool enable) override {
        const qsizetype index = calls.size();
        calls.append(enable);
        maxRunning = std::max(maxRunning, ++running);
        // The coroutine waits on its own copy. Completing the member later still wakes it, as
        // copies share one state.
        const Completion gate = this->gate;
        co_await gate.wait();
        --running;
        if (failing.contains(index))
            throw std::runtime_error("the bus went away");
    }

    QList<bool> calls;
    int running = 0;
    int maxRunning = 0;
    // Counted from zero in the order of arrival: {0, 1} fails the first two switches and lets the
    // third pass.
    QList<qsizetype> failing; // the indexes of the switches that fail
    // Open from the start, so switches don't wait unless a test puts in a fresh Completion.
    Completion gate = opened();

    static Completion opened() {
        Completion done;
        done.complete();
        return done;
    }
};

TEST(KeepAwake, OnlyTheFirstAndTheLastReasonSwitchTheLock) {
    struct Change {
        const char* reason;
        bool active;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        // The switches caused by the changes alone, without the one that the closing release adds.
        QList<bool> calls;
    };
    const std::vector<Case> cases{
        {"the same reason twice, then removed",
         {{"webcam-live", true}, {"webcam-live", true}, {"webcam-live", false}},
         {true, false}},
        {"two reasons, one removed",
         {{"webcam-live", true}, {"webcam-transfer:s1", true}, {"webcam-live", false}},
         {true}},
        {"two reasons, both removed",
         {{"webcam-transfer:s1", true},
          {"webcam-live", true},
          {"webcam-live", false},
          {"webcam-transfer:s1", false}},
         {true, false}},
        {"a reason that is not there removed", {{"webcam-live", false}}, {}},
        {"on, off and on again",
         {{"webcam-live", true}, {"webcam-live", false}, {"webcam-live", true}},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        const auto service = std::make_shared<FakeWakeLock>();
        KeepAwake keepAwake(service);
        for (const Change& change : c.changes)
            keepAwake.setReason(QString::fromLatin1(change.reason), change.active);
        // A release runs after every switch before it, so the calls are complete when it ends.
        awaitTask(keepAwake.release());
        QList<bool> expected = c.calls;
        // The release sends its own false even when the lock is already off. Removing an absent
        // reason therefore gives {false}, and "the same reason twice, then removed" gives {true,
        // false, false}.
        expected.append(false);
        EXPECT_EQ(service->calls, expected) << c.name;
    }
}

TEST(KeepAwake, SwitchesReachTheServiceOneAtATimeInOrder) {
    const auto service = std::make_shared<FakeWakeLock>();
    // A new Completion is not complete, so the first switch stops inside the fake and the later
    // ones have to queue.
    service->gate = Completion();
    KeepAwake keepAwake(service);
    keepAwake.setReason(QStringLiteral("webcam-live"), true);
    keepAwake.setReason(QStringLiteral("webcam-live"), false);
    keepAwake.setReason(QStringLiteral("webcam-transfer:s1"), true);
    // The release is queued behind the three switches, also though a reason is still set.
    QCoro::Task<void> released = keepAwake.release();
    // The reasons are cleared as soon as release is called, while its switch is still waiting its
    // turn.
    EXPECT_TRUE(keepAwake.reasons().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !service->calls.isEmpty(); }));
    EXPECT_EQ(service->calls, QList<bool>{true});

    service->gate.complete();
    awaitTask(std::move(released));
    // The first three values come from the setReason calls and the last from the release.
    EXPECT_EQ(service->calls, QList<bool>({true, false, true, false}));
    EXPECT_EQ(service->maxRunning, 1);
    EXPECT_EQ(service->running, 0);
}

TEST(KeepAwake, AFailedSwitchIsLoggedAndStopsNothing) {
    LoggerLines warnings("KeepAwake", QtWarningMsg);
    const auto service = std::make_shared<FakeWakeLock>();
    // Both the switch that takes the lock and the one from the release fail; the third, at index
    // 2, works and so adds no warning.
    service->failing = {0, 1};
    KeepAwake keepAwake(service);
    keepAwake.setReason(QStringLiteral("webcam-live"), true);
    EXPECT_NO_THROW(awaitTask(keepAwake.release()));
    EXPECT_EQ(service->calls, QList<bool>({true, false}));
    // The callers' reasons stay as they left them.
    keepAwake.setReason(QStringLiteral("webcam-live"), true);
    EXPECT_EQ(keepAwake.reasons(), QSet<QString>{QStringLiteral("webcam-live")});
    // setReason gives nothing to await, so the test polls until the switch has arrived.
    EXPECT_TRUE(waitUntil([&] { return service->calls.size() == 3; }));
    ASSERT_EQ(warnings.lines().size(), 2) << warnings.lines().join(u'\n').toStdString();
    EXPECT_EQ(warnings.lines()[0], QStringLiteral("Could not hold the wake lock\nthe bus went away"));
    EXPECT_EQ(warnings.lines()[1], QStringLiteral("Could not release the wake lock\nthe bus went away"));
}

TEST(KeepAwake, TheProcessWideRegistryServesAgainAfterARelease) {
    const auto service = std::make_shared<FakeWakeLock>();
    KeepAwake::useService(service);
    setKeepAwakeReason(QStringLiteral("webcam-live"), true);
    setKeepAwakeReason(QStringLiteral("webcam-transfer:s1"), true);
    awaitTask(releaseKeepAwake());
    EXPECT_TRUE(KeepAwake::instance().reasons().isEmpty());
    awaitTask(releaseKeepAwake());
    // This reason was also set before the releases. It causes a fourth switch because the release
    // forgot it; had it stayed in the set, setting it again would change nothing.
    setKeepAwakeReason(QStringLiteral("webcam-transfer:s1"), true);
    EXPECT_TRUE(waitUntil([&] { return service->calls.size() == 4; }));
    EXPECT_EQ(service->calls, QList<bool>({true, false, false, true}));
}

} // namespace
