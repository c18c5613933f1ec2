/*
 * Puts a complete controller next to the host from the base fixture, both in one process and
 * talking over the loopback address. Setup goes from the host to the controller's favorites,
 * engine, routes and server, and last to the outgoing side that uses them; teardown takes them
 * apart from the other end. Tests then either start a real session or place an invented one in the
 * slot.
 */
#include "OutgoingSessionFixture.h"

#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

void OutgoingSessionFixture::SetUp() {
    // Comes first because the host's identity and its server's port are read just below.
    HostSessionFixture::SetUp();
    // The controller's own entry for the host: its id for the host, and the host's id for it.
    FavoriteDevice host;
    host.id = hostPairId;
    host.pairId = pairIdAtHost;
    host.fingerprint = hostIdentity->fingerprint;
    host.ip = QStringLiteral("127.0.0.1");
    host.port = server->port();
    host.alias = QStringLiteral("Host");
    host.deviceType = DeviceType::windows;
    // The host has to be a saved favorite before a start: a test that removes it gets
    // unpaired-devices.
    controllerFavorites.save(host);

    controllerSide = std::make_unique<TestSessionEngine>(controllerFavorites, controllerIdentity->certificate,
                                                         controllerIdentity->key);
    controllerRoutes = std::make_unique<SessionRoutes>(controllerSide->engine, controllerFavorites,
                                                       [] { return qint64(0); });
    auto router = std::make_shared<Router>();
    controllerRoutes->registerRoutes(*router, ServerStart{});
    controllerServer = std::make_unique<HttpsServer>(
        router, serverTlsConfiguration(controllerIdentity->certificate, controllerIdentity->key));
    // Port 0 lets the system pick a free one, so the real number is known only after this call and
    // is passed on afterwards.
    controllerServer->listen(QHostAddress::LocalHost, 0);
    outgoingContext.port = controllerServer->port();
    side_ = std::make_unique<OutgoingSessionEngine>(
        OutgoingSessionEngine::Dependencies{.engine = controllerSide->engine,
                                            .context = outgoingContext,
                                            // The host answers from this same busy process: the
                                            // probe client's two seconds are too short for a loaded
                                            // machine.
                                            .probeClient = controllerSide->clients.sessionClient,
                                            .limits = controllerLimits});
}

// One test calls this and SetUp by hand for each of its cases, so the pair must be repeatable on
// the same object.
void OutgoingSessionFixture::TearDown() {
    // A session still running is ended while the engine, the server and the routes exist. side_ is
    // tested first because outgoing() reads controllerSide.
    if (side_ && outgoing())
        awaitTask(side_->endOutgoingSession({.quickScan = false}));
    side_.reset();
    waitUntil([] { return false; }, 100);
    controllerServer->close();
    // The routes were built on the engine inside controllerSide, so they go before it.
    controllerRoutes.reset();
    controllerSide.reset();
    HostSessionFixture::TearDown();
}

Device OutgoingSessionFixture::hostDevice() const {
    Device device;
    device.ip = QStringLiteral("127.0.0.1");
    device.port = server->port();
    device.fingerprint = hostIdentity->fingerprint;
    device.alias = QStringLiteral("Host");
    device.deviceType = DeviceType::windows;
    return device;
}

// Turns exceptions into an empty result so that tests can check refusals without a try block. An
// ApiError reports its code, another standard exception its text; on success `failure` is left as
// it was.
std::optional<OutgoingWebcamSession> OutgoingSessionFixture::startNow(QString* failure) {
    try {
        return awaitTask(side_->start().startOutgoingSession(hostDevice(), std::make_shared<CancelToken>()));
    } catch (const ApiError& error) {
        if (failure)
            *failure = error.code();
    } catch (const std::exception& error) {
        if (failure)
            *failure = QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

bool OutgoingSessionFixture::startPreviewing() {
    QString failure;
    const std::optional<OutgoingWebcamSession> started = startNow(&failure);
    // A failed start is recorded here and returns false at once, without the wait of up to 60
    // seconds.
    EXPECT_TRUE(started) << failure.toStdString();
    return started && waitUntil(
                          [this] {
                              // The slot is looked up anew at each check, as the session may end
                              // during the wait and leave a null pointer.
                              return outgoing() && outgoing()->phase == WebcamSessionPhase::previewing &&
                                     outgoing()->runtime->firstFrame;
                          },
                          60000);
}

OutgoingWebcamSession OutgoingSessionFixture::placeSyntheticSession(int port) {
    OutgoingWebcamSession session;
    session.sessionId = newOpaqueId();
    session.sessionToken = newSecretToken();
    session.host = hostDevice();
    // Replaces the real server's port, so that requests for this session don't reach the fixture's
    // host.
    session.host.port = port;
    // The same pair of ids as in the favorite saved by SetUp: the host's id for us goes out, our
    // id for the host comes in.
    session.outgoingPairId = pairIdAtHost;
    session.incomingPairId = hostPairId;
    session.state.sessionId = session.sessionId;
    session.state.revision = 5;
    session.state.phase = WebcamSessionPhase::previewing;
    session.state.selectedCameraId = newOpaqueId();
    session.state.selectedCameraName = QStringLiteral("Camera");
    session.phase = WebcamSessionPhase::previewing;
    session.previewing = true;
    session.starting = false;
    // Has to agree with the state's own revision above.
    session.lastRevision = 5;
    session.runtime = std::make_shared<ControllerPreviewRuntime>();
    session.runtime->trace = controllerSide->networkLog.createPreviewTrace(
        session.sessionId, QStringLiteral("controller"), session.host.alias);
    // Registered under the incoming pair id, and before the session becomes visible in the slot.
    controllerSide->transfers.registerReceivingLease(hostPairId, newSecretToken(), session.sessionId);
    controllerEngine().changeState({.outgoing = session});
    return session;
}
