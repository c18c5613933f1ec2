/*
 * Checks how the webcam session engine is wired to the rest of the program: the installation
 * values it reads, the wake lock it drives and the server that carries its routes. The container
 * gets real settings and a real identity, while the wake lock and the runner channel's replies are
 * simple fakes. No session is negotiated; the tests put a ready-made one into the engine's state
 * and watch what follows from it.
 */
#include "wiring/WebcamSessionProviders.h"

#include "core/PersistenceService.h"
#include "core/RunnerChannelProvider.h"
#include "core/power/KeepAwake.h"
#include "net/NetTestSupport.h"
#include "net/client/PeerUrls.h"
#include "support/TestSupport.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"

#include <QCborArray>
#include <QCoroTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A wake lock that only says whether it is held.
class RecordedWakeLock : public WakeLockService {
public:
    QCoro::Task<void> toggle(bool enable) override {
        held = enable;
        co_return;
    }
    bool held = false;
};

class WebcamSessionProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = freePort();
        PreferencesStore preferences = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
        preferences.setInt(QStringLiteral("port"), port);
        persistence = std::make_shared<PersistenceService>(
            std::move(preferences), dir.filePath(QStringLiteral("Records")),
            dir.filePath(QStringLiteral("capture-temp")), LocaleControl{});
        runner.setMethodCallHandler([](const QString&, const QCborValue&, MethodChannel::Reply reply) {
            reply.success(QCborArray{});
        });
        // The service is set on the class, not on the container, so each test installs its own
        // lock before any provider can ask for one.
        KeepAwake::useService(wakeLock);
        container = std::make_unique<Container>(std::vector<Container::Override>{
            runnerChannelOverride(runner), Container::overrideWith(persistenceProvider, persistence),
            Container::overrideWith(deviceRawInfoProvider,
                                    std::make_shared<DeviceInfo>(thisPlatformDeviceInfo())),
            Container::overrideWith(securityContextProvider,
                                    std::make_shared<SecurityContextNotifier>(identity.storedContext()))});
    }

    // A host session as the engine keeps one, without camera or connection.
    IncomingWebcamSession openSession() {
        IncomingWebcamSession session;
        session.sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");
        session.controller = Device{
            QStringLiteral("127.0.0.1"), 1, QStringLiteral("c0ffee"), QStringLiteral("Peer"), std::nullopt,
            DeviceType::windows};
        session.state.sessionId = session.sessionId;
        session.runtime = std::make_shared<CapturePreviewRuntime>();
        // The trace comes from the container's log, so a session can be opened only once SetUp has
        // built the container.
        session.runtime->trace = container->read(networkLogProvider)
                                     .createPreviewTrace(session.sessionId, QStringLiteral("capture"), {});
        return session;
    }

    const TestIdentity identity = TestIdentity::make();
    QTemporaryDir dir;
    int port = 0;
    std::shared_ptr<PersistenceService> persistence;
    MethodChannel runner{QStringLiteral("vistaro/runner")};
    std::shared_ptr<RecordedWakeLock> wakeLock = std::make_shared<RecordedWakeLock>();
    // Declared last and so destroyed first, while the channel, the settings and the folder it
    // works with still exist.
    std::unique_ptr<Container> container;
};

TEST_F(WebcamSessionProvidersTest, TheEngineReadsThisInstallation) {
    WebcamSessionNotifier& engine = container->read(webcamSessionProvider);
    const HostSessionContext& context = engine.dependencies().context;
    EXPECT_EQ(context.ownFingerprint(), identity.fingerprint);
    EXPECT_EQ(context.captureFolder(), dir.filePath(QStringLiteral("capture-temp")));
    // SetUp saves the port and no other setting, so there is no chosen webcam to report.
    EXPECT_EQ(context.defaultWebcamId(), std::nullopt);
    EXPECT_EQ(engine.dependencies().device.deviceType, DeviceType::windows);

    // A live session keeps the computer awake, through the process's keep-awake reasons.
    engine.changeState({.incoming = openSession()});
    engine.updateLiveKeepAwake();
    EXPECT_TRUE(KeepAwake::instance().reasons().contains(QStringLiteral("webcam-live")));
    // The reason is expected at once, but the lock is polled, as it may be switched only after the
    // event loop has run.
    EXPECT_TRUE(waitUntil([&] { return wakeLock->held; }));
    EXPECT_EQ(engine.busyFingerprints(), QSet<QString>{QStringLiteral("c0ffee")});
    // Removal is asked for by a flag of its own, not by passing an empty session.
    engine.changeState({.clearIncoming = true});
    engine.updateLiveKeepAwake();
    EXPECT_TRUE(waitUntil([&] { return !wakeLock->held; }));
}

TEST_F(WebcamSessionProvidersTest, TheServerCarriesTheSessionRoutesAndEndsTheSessionWhenItStops) {
    ServerNotifier& server = container->read(serverProvider);
    WebcamSessionNotifier& engine = container->read(webcamSessionProvider);
    PeerHttpClients& clients = container->read(peerHttpClientsProvider);
    std::optional<PeerReply> preflight;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        // Gives control back to the caller first, so the rest runs from the event loop while
        // waitUntil waits.
        co_await QCoro::sleepFor(0ms);
        co_await server.startServerFromSettings();
        // The session client: the probe client's limits of two seconds are for a peer on the
        // network, where a loaded machine's handshake with itself may take longer.
        preflight = co_await clients.sessionClient.send(
            "GET",
            httpsUrl(QStringLiteral("127.0.0.1"), port, QStringLiteral("/korvel/zentar/webcam/preflight")));
        // Put in after the server is up and the reply has arrived, so stopping the server is the
        // one step left that can end it.
        engine.changeState({.incoming = openSession()});
        co_await server.stopServer();
        done = true;
    };
    // The coroutine reads its captures through the lambda object, so the named lambda must stay
    // alive until the work is done; calling a temporary one would leave them dangling.
    auto task = run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(preflight);
    // The test pairs no device, so the route refuses with 401, and the code in the body tells this
    // refusal from others.
    EXPECT_EQ(preflight->status, 401);
    EXPECT_EQ(preflight->body, R"({"message":"unpaired-devices","code":"unpaired-devices"})");
    EXPECT_FALSE(engine.incoming()) << "stopping the server ends the host session";
}

} // namespace
