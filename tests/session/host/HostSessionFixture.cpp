/*
 * Sets up and takes down one paired host and controller inside the test process. The certificates
 * are made once for a suite and shared through static pointers, while engine, routes, HTTPS server
 * and controller are new for each test. SetUp builds them in order of need: the engine before the
 * routes that call it, the server before the controller that must know its port. TearDown ends an
 * open session first and only then takes the parts away.
 */
#include "HostSessionFixture.h"

#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

// Null until SetUpTestSuite runs. Each derived fixture class is a suite of its own to GoogleTest,
// so the pair is made anew for each class.
TestIdentity* HostSessionFixture::hostIdentity = nullptr;
TestIdentity* HostSessionFixture::controllerIdentity = nullptr;
// The host stores the controller under pairIdAtHost and keeps hostPairId in that record.
// TestController is given the same two in the same order; swapping them would break the match.
const QString HostSessionFixture::pairIdAtHost = QStringLiteral("1111111111111111aaaaaaaaaaaaaaaa");
const QString HostSessionFixture::hostPairId = QStringLiteral("2222222222222222bbbbbbbbbbbbbbbb");

void HostSessionFixture::SetUpTestSuite() {
    hostIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("host")));
    controllerIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("controller")));
}

void HostSessionFixture::TearDownTestSuite() {
    delete hostIdentity;
    delete controllerIdentity;
}

void HostSessionFixture::SetUp() {
    ASSERT_TRUE(captures.isValid());
    MediaDevices::setSyntheticCameraCount(2);
    FavoriteDevice paired;
    paired.id = pairIdAtHost;
    paired.fingerprint = controllerIdentity->fingerprint;
    paired.ip = QStringLiteral("127.0.0.1");
    paired.port = 1;
    // The log lines that tests compare name the controller by this alias, as in "Stopped sharing
    // with Controller".
    paired.alias = QStringLiteral("Controller");
    paired.deviceType = DeviceType::windows;
    paired.pairId = hostPairId;
    favorites.save(paired);

    clients = std::make_unique<PeerHttpClients>(pins, hostIdentity->certificate, hostIdentity->key);
    context = std::make_unique<TestHostSessionContext>(hostIdentity->fingerprint, captures.path());
    // The clock lambda reads clockMs at each call, so a test moves the engine's time by assigning
    // the member, without rebuilding the engine.
    engine_ = std::make_unique<WebcamSessionNotifier>(
        WebcamSessionNotifier::Dependencies{.context = *context,
                                            .device = thisPlatformDeviceInfo(),
                                            .captureEngine = camera,
                                            .favorites = favorites,
                                            .sessionClient = clients->sessionClient,
                                            .pins = pins,
                                            .transfers = transfers,
                                            .networkLog = networkLog,
                                            .limits = limits,
                                            .clock = [this] { return clockMs; }});
    // The rate limits' clock stands still: a bucket a test empties stays empty however slow the machine.
    routes = std::make_unique<SessionRoutes>(*engine_, favorites, [] { return qint64(0); });
    // An empty routesFirst tests as false and is skipped.
    auto router = std::make_shared<Router>();
    if (routesFirst)
        routesFirst(*router);
    routes->registerRoutes(*router, ServerStart{});
    server = std::make_unique<HttpsServer>(
        router, serverTlsConfiguration(hostIdentity->certificate, hostIdentity->key));
    // A port below the kernel's own range: a test that closes the server and listens again finds its
    // port still free, where a connection of another test could have taken one of that range meanwhile.
    server->listen(QHostAddress::LocalHost, freePort());
    controller = std::make_unique<TestController>(*controllerIdentity, pairIdAtHost, hostPairId);
    controller->setHostPort(server->port());
}

void HostSessionFixture::TearDown() {
    // Whatever a test left open ends before the parts go, and every wait of the engine settles.
    camera.releaseCalls(GatedCaptureEngine::Call::startRecording);
    camera.releaseCalls(GatedCaptureEngine::Call::stopRecording);
    camera.releaseCalls(GatedCaptureEngine::Call::photo);
    // session() gives null once a test has reset the engine, which keeps this call from reaching
    // through an empty pointer.
    if (session())
        awaitTask(engine_->lifecycle().endIncomingSession({.pushFinal = false, .quickScan = false}));
    engine_.reset();
    // The condition never holds, so this is a plain pause of 200 ms while the server and the other
    // parts still exist.
    waitUntil([] { return false; }, 200);
    server->close();
    controller.reset();
    routes.reset();
    engine_.reset();
    // The count is set through a static call and would otherwise outlast this fixture.
    MediaDevices::setSyntheticCameraCount(0);
}

// Waits for both sides, because the controller's pushed phase and the host's own state are
// separate views. The failures here are non-fatal, so callers wrap the result in ASSERT_TRUE to
// stop.
bool HostSessionFixture::startPreviewingSession(const PreviewPreference& preview) {
    const PeerReply reply = controller->createNow(preview);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.status == 201 && controller->waitForPhase(WebcamSessionPhase::previewing) &&
           waitUntil(
               [this] { return session() && session()->state.phase == WebcamSessionPhase::previewing; });
}

QStringList HostSessionFixture::logLines() const {
    QStringList lines;
    for (const LogEntry& entry : networkLog.state())
        lines.append(entry.log);
    return lines;
}
