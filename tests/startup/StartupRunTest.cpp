#include "startup/StartupRun.h"

#include "support/LoggerLines.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// A start-up coroutine: it holds its token across one wait, until `released`, then returns early if
// asked to stop.
QCoro::Task<void> startUpStep(StartupRun& run, Completion released, bool& carriedOn) {
    const StartupRun::Token running(run);
    co_await released.wait();
    if (!run.stopping())
        carriedOn = true;
}

// Asked to stop, the start-up's coroutines end after their wait and the stop completes once the last has
// returned; with none running it completes at once.
TEST(StartupRun, AStopWaitsUntilTheLastCoroutineHasReturned) {
    StartupRun run;
    bool carriedOn = false;
    Completion firstReleased;
    Completion secondReleased;
    QCoro::Task<void> first = startUpStep(run, firstReleased, carriedOn);
    QCoro::Task<void> second = startUpStep(run, secondReleased, carriedOn);
    QCoro::Task<void> stopping = run.stop(30s);
    EXPECT_TRUE(run.stopping());
    firstReleased.complete();
    awaitTask(std::move(first));
    EXPECT_FALSE(stopping.isReady()) << "the second still waits";
    secondReleased.complete();
    awaitTask(std::move(stopping));
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(carriedOn);

    StartupRun idle;
    EXPECT_TRUE(idle.stop(30s).isReady());
}

// A coroutine that does not return within the limit no longer holds the program: the stop completes and
// says so on "Init".
TEST(StartupRun, AStopGivesUpAfterItsLimitAndSaysSo) {
    StartupRun run;
    std::optional<StartupRun::Token> stuck(run);
    LoggerLines warnings("Init", QtWarningMsg);
    awaitTask(run.stop(200ms));
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].startsWith(QStringLiteral("The start-up did not stop within 200 ms")))
        << warnings.lines()[0].toStdString();
    stuck.reset();
}

} // namespace
