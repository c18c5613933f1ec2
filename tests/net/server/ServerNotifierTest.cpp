/*
 * Starts, stops and restarts a ServerNotifier on a loopback port and checks its state, its names,
 * its session ending and its descriptors. The fixture builds the setup, the session engine and the
 * route groups first, then moves them or references to them into the server's dependencies. The
 * server's operations are coroutines, so the tests run each one to its end through await, which
 * also carries exceptions out. Each test starts with a stopped server and its own counters.
 */
#include "net/server/ServerNotifier.h"

#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "captures/api/ArtifactReceiveHandlers.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairRoutes.h"
#include "net/server/HttpsServer.h"
#include "session/api/SessionRoutes.h"
#include "startup/ShowRoutes.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <QDir>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Sockets show up here as links that lead to no path, and QDir::System keeps such entries in the
// listing. The descriptor that reading the directory takes may be counted too, equally in each
// call, so compare two results rather than trust one.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Runs a task to its end from the event loop. This QCoro's waitFor does not return for a task that
// never suspends or that throws, so the task starts late and its failure is carried out by hand.
template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr failure;
    // The lambda holds a reference to failure, and its captures live in the lambda object, not in
    // the coroutine. Both stay valid because await blocks in this frame until the coroutine ends.
    auto later = [&failure](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        std::optional<T> result;
        try {
            result = co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        co_return result;
    };
    std::optional<T> result = QCoro::waitFor(later(std::move(task)));
    // This must come before the dereference below: after a failure the optional is empty.
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// There is no std::optional<void>, so a void task is wrapped into one that yields true and handed
// to the template above. An exception from the inner task passes through the wrapper and is
// rethrown there.
void await(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

class ServerNotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { identity = new TestIdentity(TestIdentity::make()); }
    static void TearDownTestSuite() { delete identity; }

    void SetUp() override {
        setup = std::make_unique<FixedServerSetup>(std::pair(identity->certificate, identity->key),
                                                   QStringLiteral("From Settings"), int(port));
        sessions = std::make_unique<TestSessionEngine>(favorites, identity->certificate, identity->key);
        ServerNotifier::Dependencies deps{.setup = *setup};
        auto discovery = std::make_unique<DiscoveryRoutes>(DiscoveryRoutes::Options{QStringLiteral("Linux")});
        // Taken before the move: moving the unique_ptr leaves the routes object where it is, so
        // the pointer holds for as long as that object lives.
        info = &discovery->infoLimiter();
        deps.routeGroups.push_back(std::move(discovery));
        deps.routeGroups.push_back(std::make_unique<PairRoutes>(&notBuiltRoute));
        deps.routeGroups.push_back(std::make_unique<ShowRoutes>(&notBuiltRoute));
        deps.routeGroups.push_back(std::make_unique<SessionRoutes>(sessions->engine, favorites));
        // No artifact reaches a receiver here: a request that proves itself would fail with a server error.
        deps.routeGroups.push_back(std::make_unique<ArtifactReceiveHandlers>(
            []() -> ArtifactFollowUp& { throw std::logic_error("this server receives no artifacts"); },
            favorites));
        deps.endSessions = [this]() -> QCoro::Task<void> {
            ++sessionsEnded;
            co_return;
        };
        // The same address the bind failure test occupies, so that the two collide on the port.
        deps.bindAddress = QHostAddress::LocalHost;
        server = std::make_unique<ServerNotifier>(std::move(deps));
    }

    static TestIdentity* identity;
    quint16 port = freePort();
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    RateLimiter* info = nullptr;
    int sessionsEnded = 0;
    std::unique_ptr<FixedServerSetup> setup;
    std::unique_ptr<TestSessionEngine> sessions;
    // Declared last and so destroyed first, while the setup, engine and favorites it was built
    // with still exist.
    std::unique_ptr<ServerNotifier> server;
};

TestIdentity* ServerNotifierTest::identity = nullptr;

TEST_F(ServerNotifierTest, StartsOnceStopsAndRestartsWithTrimmedOrDefaultName) {
    // Three spaces trim to nothing, which gives the default name; further down, "  Desk  " keeps
    // its middle.
    auto started = await(server->startServer(QStringLiteral("   "), port));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->alias, QStringLiteral("Computer"));
    EXPECT_EQ(started->port, port);
    EXPECT_EQ(server->state(), started);
    EXPECT_FALSE(await(server->startServer(QStringLiteral("Again"), port)))
        << "a running server is not replaced";

    auto restarted = await(server->restartServerWith(QStringLiteral("  Desk  "), port));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->alias, QStringLiteral("Desk"));
    EXPECT_EQ(sessionsEnded, 1);
    auto fromSettings = await(server->restartServer());
    EXPECT_EQ(fromSettings->alias, QStringLiteral("From Settings"));

    await(server->stopServer(true));
    EXPECT_FALSE(server->state());
    // The count was 1 before restartServer, so that call and stopServer(true) together ended the
    // sessions just once.
    EXPECT_EQ(sessionsEnded, 2);
    await(server->stopServer());
    EXPECT_EQ(sessionsEnded, 3) << "stopping a stopped server still ends the sessions";
}

TEST_F(ServerNotifierTest, BindFailureLeavesItStoppedAndTheNextStartWorks) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    EXPECT_THROW(await(server->startServer(QStringLiteral("Desk"), port)), ServerBindError);
    EXPECT_FALSE(server->state());
    squatter.close();
    EXPECT_TRUE(await(server->startServer(QStringLiteral("Desk"), port)));
}

TEST_F(ServerNotifierTest, AnExhaustedInfoLimitDoesNotStopARestart) {
    ASSERT_TRUE(await(server->startServer(QStringLiteral("Desk"), port)));
    // Sixty tries use up the allowance for this address; the next one, refused, proves it is spent
    // before the restart.
    for (int i = 0; i < 60; ++i)
        info->tryAcquire(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(info->tryAcquire(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(await(server->restartServer()));
}

TEST_F(ServerNotifierTest, HundredProbeStopRestartCyclesLeakNoDescriptors) {
    ASSERT_TRUE(await(server->startServer(QStringLiteral("Desk"), port)));
    // Let the first round's lazily created resources settle before counting.
    await(server->restartServer());
    QCoreApplication::processEvents();
    const int before = openDescriptors();
    for (int cycle = 0; cycle < 100; ++cycle) {
        await(server->stopServer(true));
        ASSERT_TRUE(await(server->startServer(QStringLiteral("Desk"), port))) << cycle;
    }
    // The last rounds' sockets go once the event loop has run their deferred deletes.
    waitUntil([&] { return openDescriptors() <= before + 2; });
    // A leak of one descriptor per cycle would add about 100, far beyond the slack of 2. The wait
    // above may time out, so the count is checked again here.
    EXPECT_LE(openDescriptors(), before + 2);
    await(server->stopServer(true));
}

} // namespace
