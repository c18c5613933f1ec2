// The real program as controller, viewing a host of the test's own on 127.0.0.1: this installation's
// host engine and session routes with two synthetic cameras, behind a create route that refuses the
// first creates as a foreign host may.
#include "NetTestSupport.h"
#include "TestSessionEngine.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesStore.h"
#include "core/wire/WireIds.h"
#include "e2e/ProgramOptions.h"
#include "net/http/ApiPaths.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/FavoriteDevicesStorage.h"
#include "net/server/HttpsServer.h"
#include "session/api/SessionRoutes.h"
#include "session/media/MediaDevices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using e2e::programOptions;

// The host's answers to the create request, in order; any later one is let through to its engine.
enum class Refusal { cameraUnavailable, serverFault, noAnswer };

HttpResponse refused(Refusal refusal) {
    switch (refusal) {
    case Refusal::cameraUnavailable:
        return errorResponse(422, QStringLiteral("camera-unavailable"));
    case Refusal::serverFault:
        // Answered by the server as a fault of the route: 500.
        throw std::runtime_error("the host's route failed");
    case Refusal::noAnswer:
        return jsonResponse(201, QByteArrayLiteral("{}"), true);
    }
    throw std::logic_error("no such refusal");
}

// A start through the automation channel, pressed again while the preflight's two seconds run out on a
// busy machine (this process answers it); the answer.
QJsonObject startSession(ProgramInstance& viewer, const QString& hostFingerprint) {
    QJsonObject answer;
    for (int attempt = 0; attempt < 10; ++attempt) {
        answer = viewer.call(QJsonObject{{QStringLiteral("command"), "startSession"},
                                         {QStringLiteral("fingerprint"), hostFingerprint}});
        if (answer.value(u"error").toString() != u"connection-timeout")
            break;
    }
    return answer;
}

// Refused with 422 "camera-unavailable", with a 500 of the host's server and with a 201 that is no
// answer, the program reports each start's failure and lives on, holding no session; the next start
// previews, and the program ends cleanly.
TEST(RefusedStartEndToEnd, TheProgramLivesThroughRefusedStartsAndTheNextOnePreviews) {
    MediaDevices::setSyntheticCameraCount(2);
    const TestIdentity hostIdentity = TestIdentity::make(QStringLiteral("host"));
    const QString idOfHost = newOpaqueId();   // the viewer's id for the host
    const QString idOfViewer = newOpaqueId(); // the host's id for the viewer
    FavoriteDevicesNotifier hostFavorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    QTemporaryDir captures;
    // The health check every 3 s: on a busy machine an encoder may fall behind for a moment.
    HostSessionLimits limits;
    limits.healthInterval = std::chrono::seconds(3);
    TestSessionEngine host(hostFavorites, hostIdentity.certificate, hostIdentity.key, limits,
                           captures.path());
    SessionRoutes routes(host.engine, hostFavorites, [] { return qint64(0); });

    const QList<Refusal> refusals = {Refusal::cameraUnavailable, Refusal::serverFault, Refusal::noAnswer};
    int creates = 0;
    Router sessionRoutes;
    routes.registerRoutes(sessionRoutes, ServerStart{});
    const QString createPath = apiPath("webcam/sessions");
    const HttpHandler create = sessionRoutes.match("POST", createPath)->handler;
    const auto router = std::make_shared<Router>();
    router->add("POST", createPath, [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        const int index = creates++;
        if (index < refusals.size())
            co_return refused(refusals[index]);
        co_return co_await create(request);
    });
    routes.registerRoutes(*router, ServerStart{});
    HttpsServer server(router, serverTlsConfiguration(hostIdentity.certificate, hostIdentity.key));
    server.listen(QHostAddress::LocalHost, 0);
    ASSERT_TRUE(server.isListening());

    FavoriteDevice hostEntry;
    hostEntry.id = idOfHost;
    hostEntry.pairId = idOfViewer;
    hostEntry.fingerprint = hostIdentity.fingerprint;
    hostEntry.ip = QStringLiteral("127.0.0.1");
    hostEntry.port = server.port();
    hostEntry.alias = QStringLiteral("Host");
    hostEntry.deviceType = DeviceType::windows;
    ProgramInstance viewer(
        programOptions(QStringLiteral("Viewer"), std::nullopt, [&](PreferencesStore& preferences) {
            FavoriteDevicesNotifier(FavoriteDevicesStorage::inPreferences(preferences)).save(hostEntry);
        }));
    ASSERT_TRUE(viewer.waitReady()) << viewer.output().toStdString();
    FavoriteDevice viewerEntry;
    viewerEntry.id = idOfViewer;
    viewerEntry.pairId = idOfHost;
    viewerEntry.fingerprint = PreferencesStore::open(viewer.preferencesPath())
                                  .getString(PreferenceKeys::fingerprint)
                                  .value_or(QString());
    viewerEntry.ip = QStringLiteral("127.0.0.1");
    viewerEntry.port = viewer.port();
    viewerEntry.alias = viewer.name();
    viewerEntry.deviceType = DeviceType::windows;
    ASSERT_EQ(viewerEntry.fingerprint.size(), 40);
    hostFavorites.save(viewerEntry);

    const QStringList expected = {QStringLiteral("camera-unavailable"), QStringLiteral("session-not-ready"),
                                  QString()};
    for (qsizetype i = 0; i < refusals.size(); ++i) {
        const QJsonObject answer = startSession(viewer, hostIdentity.fingerprint);
        const QString error = answer.value(u"error").toString();
        EXPECT_FALSE(answer.value(u"ok").toBool()) << i;
        EXPECT_FALSE(error.isEmpty()) << i;
        if (!expected[i].isEmpty()) {
            EXPECT_EQ(error, expected[i]) << i;
        }
        // It lives, and holds no session.
        const QJsonObject state = viewer.call("sessionState");
        EXPECT_TRUE(state.value(u"ok").toBool()) << i << ": " << viewer.output().toStdString();
        EXPECT_TRUE(state.value(u"session").isNull()) << i;
    }
    EXPECT_EQ(creates, refusals.size());

    const QJsonObject started = startSession(viewer, hostIdentity.fingerprint);
    ASSERT_TRUE(started.value(u"ok").toBool()) << viewer.output().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QJsonObject session = viewer.call("sessionState").value(u"session").toObject();
            return session.value(u"phase").toString() == u"previewing" &&
                   session.value(u"firstFrame").toBool();
        },
        60000))
        << viewer.output().toStdString();
    EXPECT_TRUE(host.engine.incoming());

    EXPECT_TRUE(viewer.call("sessionEnd").value(u"ended").toBool());
    EXPECT_TRUE(waitUntil([&] { return !host.engine.incoming(); }, 30000));
    EXPECT_EQ(viewer.stop(), 0) << viewer.output().toStdString();
    server.close();
    MediaDevices::setSyntheticCameraCount(0);
}

} // namespace
