/*
 * Points InstanceProbe::probe() at a port where nothing listens, where a socket stays silent, or
 * where a real server answers with our certificate or a foreign one. Only a server with our
 * identity that also answers with success may count as the running instance. Each fixture object
 * takes a free port of its own, while the identity is shared by the suite. The last test needs no
 * network and checks how the stored port is read.
 */
#include "startup/InstanceProbe.h"

#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"
#include "net/NetTestSupport.h"
#include "net/http/JsonResponse.h"
#include "net/identity/SecurityContext.h"
#include "net/identity/TlsIdentity.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/server/ServerNotifier.h"
#include "startup/ShowRequest.h"
#include "startup/ShowRoute.h"
#include "startup/ShowRoutes.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers success whatever the request holds, so a test using it leaves only the certificate as a
// reason for refusal.
QCoro::Task<HttpResponse> alwaysShown(HttpRequest&) {
    co_return jsonResponse(200, std::nullopt, false, QStringLiteral("OK"));
}

// Both ends share one thread here, and with the sanitizers a handshake takes longer than the
// program's 100 ms: the tests about the answer give it time, so that only the answer decides.
PeerClientTimeouts unhurried() {
    PeerClientTimeouts timeouts;
    timeouts.connect = std::chrono::seconds(10);
    timeouts.send = std::chrono::seconds(10);
    return timeouts;
}

class InstanceProbeTest : public ::testing::Test {
protected:
    // One identity serves the whole suite: made before the first test, deleted after the last.
    static void SetUpTestSuite() { ours = new StoredSecurityContext(awaitTask(generateSecurityContext())); }
    static void TearDownTestSuite() { delete ours; }

    // Taken from the same context that the tests hand to the probe, so a server using it presents
    // the identity the probe looks for.
    static std::pair<QSslCertificate, QSslKey> ourCertificate() {
        const TlsIdentity tls = TlsIdentity::fromContext(*ours);
        return {tls.certificate, tls.privateKey};
    }

    // A server on 127.0.0.1 that answers the show route as `show` does, with the given certificate.
    std::unique_ptr<ServerNotifier> serverWith(std::pair<QSslCertificate, QSslKey> identity,
                                               HttpHandler show) {
        // A second call would free the setup made for the first server, so a test makes only one.
        setup = std::make_unique<FixedServerSetup>(std::move(identity), QStringLiteral("Computer"), 0);
        ServerNotifier::Dependencies deps{.setup = *setup};
        deps.routeGroups.push_back(
            std::make_unique<DiscoveryRoutes>(DiscoveryRoutes::Options{QStringLiteral("Linux")}));
        deps.routeGroups.push_back(std::make_unique<ShowRoutes>(std::move(show)));
        deps.bindAddress = QHostAddress::LocalHost;
        return std::make_unique<ServerNotifier>(std::move(deps));
    }

    // Our own server, whose show route raises (counts) through the override as the program's does.
    std::unique_ptr<ServerNotifier> ourServer() {
        // The handler keeps a pointer to the fixture's container, which outlives the server
        // because the server is a local of the test body.
        Container* in = &container;
        return serverWith(ourCertificate(),
                          [in](HttpRequest& request) { return answerShowRequest(in, request); });
    }

    // A failed ASSERT_TRUE leaves only this function; the test is marked as failed but its body
    // runs on.
    void start(ServerNotifier& server) {
        ASSERT_TRUE(awaitTask(server.startServer(QStringLiteral("A"), port)).has_value());
    }

    static StoredSecurityContext* ours;
    std::unique_ptr<FixedServerSetup> setup; // of the one server a test makes
    quint16 port = freePort();
    int raised = 0;
    // The show route increments raised where the program would bring up its window, so a test can
    // count the requests that were accepted.
    Container container{{Container::overrideWith(
        showRouteProvider, std::make_shared<ShowRoute>(ShowRoute{[this](const HttpRequest& request) {
            return handleShowRequest(request, [this] { ++raised; });
        }}))}};
};

StoredSecurityContext* InstanceProbeTest::ours = nullptr;

// Far past the probe's own limits, so that only a probe that waits for an answer that never comes
// reaches it, however slowly a loaded machine runs.
constexpr qint64 givenUpWithinMs = 30000;

TEST_F(InstanceProbeTest, NothingListeningMeansThisIsTheRunningInstance) {
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(awaitTask(InstanceProbe::probe(port, *ours)));
    EXPECT_LT(elapsed.elapsed(), givenUpWithinMs);
}

TEST_F(InstanceProbeTest, AListenerThatNeverAnswersIsGivenUpAfterTheConnectLimit) {
    // The socket listens but nothing ever writes to a connection, so the probe can end only
    // through its own time limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(awaitTask(InstanceProbe::probe(port, *ours)));
    // The margin lets a timer that fires slightly early pass: with a limit of 100 ms, 95 ms is
    // accepted and 94 ms is not.
    EXPECT_GE(elapsed.elapsed(), InstanceProbe::connectLimit.count() - 5);
    EXPECT_LT(elapsed.elapsed(), givenUpWithinMs);
}

TEST_F(InstanceProbeTest, OurOwnRunningServerMakesThisASecondStartAndRaisesItsWindow) {
    std::unique_ptr<ServerNotifier> server = ourServer();
    start(*server);
    EXPECT_TRUE(awaitTask(InstanceProbe::probe(port, *ours, unhurried())));
    // Exactly one: a probe that sent its request twice would fail here.
    EXPECT_EQ(raised, 1);
    awaitTask(server->stopServer(true));
}

TEST_F(InstanceProbeTest, OurOwnServerRefusingTheRequestIsNoSecondStart) {
    // The certificate is ours, so the identity matches and only the refusing answer can make the
    // probe return false.
    std::unique_ptr<ServerNotifier> server = serverWith(ourCertificate(), &notBuiltRoute);
    start(*server);
    EXPECT_FALSE(awaitTask(InstanceProbe::probe(port, *ours, unhurried())));
    awaitTask(server->stopServer(true));
}

TEST_F(InstanceProbeTest, AForeignServerAnsweringSuccessIsNoSecondStart) {
    // The reverse case: the answer is a success and only the certificate differs.
    const TestIdentity foreign = TestIdentity::make(QStringLiteral("someone-else"));
    std::unique_ptr<ServerNotifier> server = serverWith({foreign.certificate, foreign.key}, &alwaysShown);
    start(*server);
    EXPECT_FALSE(awaitTask(InstanceProbe::probe(port, *ours, unhurried())));
    awaitTask(server->stopServer(true));
}

TEST(InstanceProbePort, TheStoredPortOrTheDefaultWhenAbsentOrNoPort) {
    // Both ends of the valid range, 1 and 65535, are kept, and their neighbours 0 and 65536 fall
    // back to the default. 70000 would turn into 4464 if it were cut to 16 bits before the range
    // check.
    const std::vector<std::pair<std::optional<qint64>, int>> cases{
        {std::nullopt, 41291}, {0, 41291}, {-1, 41291},  {65536, 41291},
        {70000, 41291},        {1, 1},     {5000, 5000}, {65535, 65535},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : std::string("absent"));
        // A new folder for each case, so that no port stored by an earlier case is read back.
        QTemporaryDir dir;
        PreferencesStore preferences =
            PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        // The absent case leaves the key unwritten, which differs from storing 0.
        if (stored)
            preferences.setInt(PreferenceKeys::port, *stored);
        const PersistenceService persistence(std::move(preferences), QString(), QString(), LocaleControl{});
        EXPECT_EQ(InstanceProbe::portOf(persistence), expected);
    }
}

} // namespace
