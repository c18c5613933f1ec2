/*
 * Sends raw HTTP requests over TLS to the host's webcam routes and checks the status, headers and
 * body of the replies. A RouteCase describes one request; askOn turns it into bytes with the proof
 * headers and reads one reply, while ask does the same on a fresh connection from a chosen
 * loopback address. Tests that use "<id>" or a session token must open the session with createNow
 * first, because both come from the controller when the request is put together. The last test
 * needs no server: it asks a Router directly which routes a kind of device has.
 */
#include "HostSessionFixture.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/http/ApiPaths.h"
#include "session/model/CreateSession.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Each level includes the one before: none sends no proof headers, pairedDevice sends the pair id
// and fingerprint, and session adds the bearer token.
enum class Proof { none, pairedDevice, session };
// Picks the TLS certificate and the identity in the headers separately. A stranger connects with
// the second certificate but still names the controller's pair id and fingerprint, so certificate
// and headers disagree. An otherPaired request uses that same certificate with the pair id and
// fingerprint that belong to it, so only the session is not its own.
enum class Who { controller, stranger, otherPaired };

// One request to the host's routes, with the proof it carries changed as the case says.
struct RouteCase {
    const char* what;
    QByteArray method;
    QString path; // after "webcam/"; "<id>" stands for the open session's id
    Proof proof = Proof::session;
    // Runs after the proof headers are in the list, so a case can change what Proof put there.
    // Left empty, the headers go out as built.
    std::function<void(QList<QPair<QByteArray, QByteArray>>&)> alter{};
    QByteArray body{};
    // Neither ask nor askOn looks at status or code; comparing them with the reply is left to the
    // test.
    int status = 0;
    const char* code = nullptr; // the refusal's code; none for a success
    Who who = Who::controller;
};

QByteArray candidateLine(int port, const char* type = "host") {
    return "candidate:" + QByteArray::number(port) + " 1 UDP 2122252543 127.0.0.1 " +
           QByteArray::number(port) + " typ " + type;
}

// Ports count up from 40000, so a batch has no duplicates within itself: 65 candidates run from
// 40000 to 40064. Two batches of the same size and type are identical, byte for byte.
QByteArray candidateBatch(int count, const char* type = "host") {
    QJsonArray candidates;
    for (int i = 0; i < count; ++i)
        candidates.append(
            QJsonObject{{QStringLiteral("candidate"), QString::fromLatin1(candidateLine(40000 + i, type))},
                        {QStringLiteral("sdpMLineIndex"), 0}});
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"), candidates}})
        .toJson(QJsonDocument::Compact);
}

// A create request whose offer passes the readers; these tests never let it reach a camera.
QByteArray cannedCreate(const TestController& controller) {
    CreateSessionRequest create;
    create.sessionId = newOpaqueId();
    // The two tokens are drawn separately because a create whose session and lease tokens are
    // equal is refused with 400.
    create.sessionToken = newSecretToken();
    create.transferLeaseToken = newSecretToken();
    create.controllerPort = controller.port();
    create.offerSdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                     "a=fingerprint:sha-256 AB:CD\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                     "a=ice-ufrag:abcd\r\na=setup:actpass\r\na=rtpmap:96 H264/90000\r\n");
    // Returned as bytes, so that a test can send it as it is or parse it again and spoil a single
    // field.
    return createSessionRequestJson(create);
}

// Adds a second identity to the fixture, paired with the host under its own id. The identity is
// made once and shared by the suite; its pairing is saved anew for each test.
class SessionRoutesTest : public HostSessionFixture {
protected:
    static void SetUpTestSuite() {
        // A static method here hides the one of the base, so the base's has to be called by name
        // or its suite setup would not run.
        HostSessionFixture::SetUpTestSuite();
        stranger = new TestIdentity(TestIdentity::make(QStringLiteral("stranger")));
    }
    static void TearDownTestSuite() {
        // Taken down in the reverse order of the setup, before the fixture's own shared state
        // goes.
        delete stranger;
        HostSessionFixture::TearDownTestSuite();
    }

    void SetUp() override {
        HostSessionFixture::SetUp();
        FavoriteDevice other;
        other.id = otherPairId;
        // This certificate is known to the host, but only under otherPairId. The stranger's
        // preflight is therefore refused because its headers name the controller, not because the
        // certificate is new to the host.
        other.fingerprint = stranger->fingerprint;
        other.alias = QStringLiteral("Other");
        // Differs from id on purpose of the lookup: the x-webcam-pair-id header is filled from id,
        // and this value is never sent by askOn.
        other.pairId = QStringLiteral("3333333333333333cccccccccccccccc");
        favorites.save(other);
    }

    // The request of a case from its own loopback address, so that no case draws from another's
    // rate limit.
    RawReply ask(const RouteCase& c, const QByteArray& sessionToken, quint8 source) {
        // The connection lives for this one request and closes on return. Use connectFrom with
        // askOn where several requests must share a connection.
        RawTlsClient client = connectFrom(source, c.who);
        return askOn(client, c, sessionToken);
    }
    RawTlsClient connectFrom(quint8 source, Who who = Who::controller) {
        // Both stranger and otherPaired get the second certificate; they differ only in the
        // headers that askOn writes. A source of 10 binds the client to 127.0.0.10.
        RawTlsClient client(server->port(), who == Who::controller ? controllerIdentity : stranger,
                            QHostAddress(QStringLiteral("127.0.0.%1").arg(source)));
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns the client.
        EXPECT_TRUE(client.connected());
        return client;
    }
    // The case's request on a connection that stays open for more.
    RawReply askOn(RawTlsClient& client, const RouteCase& c, const QByteArray& sessionToken) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (c.proof != Proof::none) {
            const bool other = c.who == Who::otherPaired;
            headers.append({"x-webcam-pair-id", (other ? otherPairId : pairIdAtHost).toUtf8()});
            headers.append(
                {"x-webcam-fingerprint", (other ? stranger : controllerIdentity)->fingerprint.toUtf8()});
        }
        // An empty token still sends the header, as "Bearer " with nothing after it. The rate
        // limit test uses that to get a 401 from each post.
        if (c.proof == Proof::session)
            headers.append({"authorization", "Bearer " + sessionToken});
        if (c.alter)
            c.alter(headers);
        // The id is filled in at the moment of sending, on a copy of the path, so a case can be
        // reused and follows the session the controller has by then. The content length is always
        // sent, as 0 for an empty body.
        QByteArray request =
            c.method + " " + apiPath("webcam/").toUtf8() +
            QString(c.path).replace(QStringLiteral("<id>"), controller->sessionId).toUtf8() +
            " HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-length: " + QByteArray::number(c.body.size()) + "\r\n";
        for (const auto& [name, value] : headers)
            request += name + ": " + value + "\r\n";
        // The extra line break ends the headers; without it the server would go on reading the
        // body as header lines.
        client.send(request + "\r\n" + c.body);
        return client.readReply(60000);
    }

    static TestIdentity* stranger;
    const QString otherPairId = QStringLiteral("4444444444444444dddddddddddddddd");
};

TestIdentity* SessionRoutesTest::stranger = nullptr;

// Makes an alter step that replaces the value of a header already in the list. It adds nothing: a
// name that Proof did not put there leaves the request unchanged, so "authorization" needs
// Proof::session. Names are compared exactly and must be given in lower case, as askOn writes
// them.
const auto header = [](const char* name, QByteArray value) {
    return [name, value](QList<QPair<QByteArray, QByteArray>>& headers) {
        for (auto& entry : headers)
            if (entry.first == name)
                entry.second = value;
    };
};

TEST_F(SessionRoutesTest, EveryRouteRefusesWhatItMustWithItsOwnCode) {
    // The session stays open for the whole table. The token and "<id>" come from it, and the
    // create that must answer 409 needs it to be running.
    ASSERT_EQ(controller->createNow().status, 201);
    const QByteArray token = controller->sessionToken.toUtf8();
    const QByteArray command = TestController::command(newOpaqueId(), 99, QStringLiteral("end"));
    const QByteArray create = cannedCreate(*controller);
    // Parses the valid request anew on each call and overwrites one key, so changes do not add up
    // and a refusal can only come from that key.
    const auto createWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject object = readJsonValue(create).toObject();
        object.insert(key, value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const QJsonObject preview =
        readJsonValue(create).toObject().value(QStringLiteral("preferredPreview")).toObject();
    // Changes one key within the nested preview and puts the whole object back. Inserting the key
    // alone at the top level would leave the preview as it was and spoil the shape of the request
    // instead.
    const auto previewWith = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = preview;
        changed.insert(key, value);
        return createWith(QStringLiteral("preferredPreview"), changed);
    };
    QJsonArray tooManyCandidates;
    // 65 is one more than the 64 that the last case of the table posts with success.
    for (int i = 0; i < 65; ++i)
        tooManyCandidates.append(
            QJsonObject{{QStringLiteral("candidate"), QString::fromLatin1(candidateLine(40000 + i))}});

    // The order of checks shows in the expected codes. 262145 and 65537 bytes are one over 256 KiB
    // and 64 KiB; they are all spaces, which is no JSON, so 413 instead of 400 means the size is
    // judged first. Malformed creates answer 400 although a session runs, and only the valid one
    // gets as far as 409. A wrong token gives 401 on reads, commands and candidates but 404 on an
    // end.
    const RouteCase cases[] = {
        // Who may ask.
        {"preflight without proof", "GET", "preflight", Proof::none, {}, {}, 401, "unpaired-devices"},
        {"preflight with another certificate",
         "GET",
         "preflight",
         Proof::pairedDevice,
         {},
         {},
         401,
         "unpaired-devices",
         Who::stranger},
        {"preflight of a paired device", "GET", "preflight", Proof::pairedDevice, {}, {}, 200},
        {"create with an unknown pair id", "POST", "sessions", Proof::pairedDevice,
         header("x-webcam-pair-id", "5555555555555555eeeeeeeeeeeeeeee"), create, 401, "unpaired-devices"},
        {"read with a wrong token",
         "GET",
         "sessions/<id>",
         Proof::session,
         header("authorization", "Bearer " + newSecretToken().toUtf8()),
         {},
         401,
         "invalid-session-token"},
        {"read by another paired device",
         "GET",
         "sessions/<id>",
         Proof::session,
         {},
         {},
         401,
         "invalid-session-token",
         Who::otherPaired},
        {"read with the fingerprint in upper case",
         "GET",
         "sessions/<id>",
         Proof::session,
         header("x-webcam-fingerprint", controllerIdentity->fingerprint.toUpper().toUtf8()),
         {},
         200},
        {"read with a lower-case scheme",
         "GET",
         "sessions/<id>",
         Proof::session,
         header("authorization", "bearer " + token),
         {},
         401,
         "invalid-session-token"},
        {"read of another session",
         "GET",
         "sessions/" + newOpaqueId(),
         Proof::session,
         {},
         {},
         401,
         "invalid-session-token"},
        {"read of an id that is no id",
         "GET",
         "sessions/ABC",
         Proof::session,
         {},
         {},
         401,
         "invalid-session-token"},
        {"end with a wrong token",
         "DELETE",
         "sessions/<id>",
         Proof::session,
         header("authorization", "Bearer " + newSecretToken().toUtf8()),
         {},
         404,
         "session-not-found"},
        {"command with a wrong token", "POST", "sessions/<id>/commands", Proof::session,
         header("authorization", "Bearer " + newSecretToken().toUtf8()), command, 401,
         "invalid-session-token"},
        {"candidates with a wrong token", "POST", "sessions/<id>/candidates", Proof::session,
         header("authorization", "Bearer " + newSecretToken().toUtf8()), candidateBatch(1), 401,
         "invalid-session-token"},
        {"controller state",
         "PUT",
         "controller-sessions/<id>/state",
         Proof::session,
         {},
         "{}",
         401,
         "invalid-session-token"},
        {"controller candidates",
         "POST",
         "controller-sessions/<id>/candidates",
         Proof::session,
         {},
         candidateBatch(1),
         401,
         "invalid-session-token"},
        // Bodies.
        {"create of 262145 bytes",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         QByteArray(262145, ' '),
         413,
         "invalid-session-state"},
        {"create that is no JSON",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         "{",
         400,
         "invalid-session-state"},
        {"create with equal tokens",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         createWith(QStringLiteral("transferLeaseToken"),
                    readJsonValue(create).toObject().value(QStringLiteral("sessionToken"))),
         400,
         "invalid-session-state"},
        {"create with 65 candidates",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         createWith(QStringLiteral("initialCandidateBatch"), tooManyCandidates),
         400,
         "invalid-session-state"},
        {"create with port 0",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         createWith(QStringLiteral("controllerPort"), 0),
         400,
         "invalid-session-state"},
        {"create with a preview 1921 wide",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         previewWith(QStringLiteral("maxWidth"), 1921),
         400,
         "invalid-session-state"},
        {"create with an unknown frame rate",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         previewWith(QStringLiteral("frameRate"), QStringLiteral("fps25")),
         400,
         "invalid-session-state"},
        {"create while a session runs",
         "POST",
         "sessions",
         Proof::pairedDevice,
         {},
         create,
         409,
         "webcam-busy"},
        {"command of 65537 bytes",
         "POST",
         "sessions/<id>/commands",
         Proof::session,
         {},
         QByteArray(65537, ' '),
         413,
         "invalid-command"},
        {"command that is no JSON",
         "POST",
         "sessions/<id>/commands",
         Proof::session,
         {},
         "[1,",
         400,
         "invalid-command"},
        {"command of an unknown name",
         "POST",
         "sessions/<id>/commands",
         Proof::session,
         {},
         QByteArray(command).replace("\"end\"", "\"jump\""),
         400,
         "invalid-command"},
        {"candidates of 65537 bytes",
         "POST",
         "sessions/<id>/candidates",
         Proof::session,
         {},
         QByteArray(65537, ' '),
         413,
         "invalid-session-state"},
        {"candidates that are no JSON",
         "POST",
         "sessions/<id>/candidates",
         Proof::session,
         {},
         "{\"candidates\"",
         400,
         "ice-failed"},
        {"candidates that are no UTF-8",
         "POST",
         "sessions/<id>/candidates",
         Proof::session,
         {},
         "\xff\xfe",
         400,
         "ice-failed"},
        {"65 candidates",
         "POST",
         "sessions/<id>/candidates",
         Proof::session,
         {},
         candidateBatch(65),
         400,
         "ice-failed"},
        {"a relayed candidate",
         "POST",
         "sessions/<id>/candidates",
         Proof::session,
         {},
         candidateBatch(1, "relay"),
         400,
         "ice-failed"},
        {"64 candidates", "POST", "sessions/<id>/candidates", Proof::session, {}, candidateBatch(64), 200},
    };
    quint8 source = 10;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RawReply reply = ask(c, token, source++);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        // Checked for refusals and successes alike, so a new route or error path must set both
        // headers too.
        EXPECT_EQ(reply.header("cache-control"), "no-store");
        EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
        if (c.code) {
            // Compared as exact bytes: the message repeats the code, and message comes before
            // code.
            EXPECT_EQ(reply.body, QByteArray("{\"message\":\"") + c.code + "\",\"code\":\"" + c.code + "\"}");
        }
    }
    // Nothing of it touched the session.
    ASSERT_TRUE(session());
    // The same id also rules out that one of the creates replaced the session with a new one.
    EXPECT_EQ(session()->sessionId, controller->sessionId);
}

// Asks three times, each from its own address: with the host idle, with a session running, and
// with the peer's permissions reduced.
TEST_F(SessionRoutesTest, PreflightTellsWhatThePeerMayDoAndWhetherTheHostIsBusy) {
    const RouteCase preflight{"preflight", "GET", "preflight", Proof::pairedDevice, {}, {}, 200};
    RawReply reply = ask(preflight, {}, 10);
    ASSERT_EQ(reply.status, 200);
    // Compared as one string, so the order of the keys counts as well as their values. The limits
    // are 30 minutes (1800000 ms), 32 MiB (33554432) and 4 GiB (4294967296); the last is 2^32 and
    // does not fit in 32 bits.
    EXPECT_EQ(
        reply.body,
        R"({"protocolVersion":"V10","captureAvailable":true,"busy":false,"hasCamera":true,)"
        R"("permissions":{"canView":true,"canTakePhotos":true,"canRecordVideo":true,)"
        R"("canSelectWebcam":true},"supports":{"photo":true,"video":true},)"
        R"("maxPreview":{"width":1920,"height":1080,"fps":30},"limits":{"maxRecordingDurationMs":1800000,)"
        R"("maxPhotoBytes":33554432,"maxVideoBytes":4294967296}})");
    ASSERT_EQ(controller->createNow().status, 201);
    reply = ask(preflight, {}, 11);
    EXPECT_TRUE(reply.body.contains(R"("busy":true)")) << reply.body.toStdString();

    // This is a copy of the stored record, so the changes reach the host only through the save
    // below. They must show in the next preflight even though the session is still open.
    FavoriteDevice peer = *favorites.findPairedById(pairIdAtHost);
    peer.allowViewWebcam = false;
    peer.allowSelectWebcam = false;
    favorites.save(peer);
    reply = ask(preflight, {}, 12);
    // The key must be missing altogether, not false: a peer without these permissions is not told
    // whether a camera exists. Both permissions are turned off together, so the test does not show
    // which of them removes it.
    EXPECT_FALSE(reply.body.contains("hasCamera")) << reply.body.toStdString();
    EXPECT_TRUE(reply.body.contains(R"("canView":false)"));
    EXPECT_TRUE(reply.body.contains(R"("canSelectWebcam":false)"));
}

TEST_F(SessionRoutesTest, RateLimitsCountPerAddressAndSharedRoutesShareThem) {
    // Nine creates from one address while a session runs: the ninth is refused before anything is read.
    ASSERT_EQ(controller->createNow().status, 201);
    const RouteCase creating{"create", "POST", "sessions", Proof::pairedDevice, {}, cannedCreate(*controller),
                             409};
    int refused = 0;
    // One connection carries all nine requests, so they all count against 127.0.0.20.
    RawTlsClient creator = connectFrom(20);
    for (int i = 0; i < 9; ++i) {
        const RawReply reply = askOn(creator, creating, {});
        if (reply.status == 429)
            ++refused;
        // Requests 0 to 7 pass the limit and are refused as busy with 409; request 8, the ninth,
        // gets 429.
        EXPECT_EQ(reply.status, i == 8 ? 429 : 409) << i << " " << reply.body.toStdString();
    }
    EXPECT_EQ(refused, 1);
    // Another address still has its own budget.
    EXPECT_EQ(ask(creating, {}, 21).status, 409);

    // The controller candidate posts use up the budget of the host's candidate route as well. The bucket
    // refills a token every half second, so the posts go on until it is empty, and the host route is
    // asked right after.
    const RouteCase controllerCandidates{
        "controller candidates", "POST", "controller-sessions/<id>/candidates", Proof::session, {},
        candidateBatch(1),       401};
    RawTlsClient client = connectFrom(22);
    int posts = 0;
    // Posts refused with 401 still use up budget, which is what empties the bucket here. The loop
    // stops at the first other status, and the cap of 400 keeps it from running on for ever if no
    // limit applies.
    while (posts < 400 && askOn(client, controllerCandidates, {}).status == 401)
        ++posts;
    // A lower bound and not an exact count, since tokens come back while the loop runs: three
    // seconds of posting allow six more. Reaching the cap would pass here and show in the 429
    // check below.
    ASSERT_GE(posts, 120);
    const RouteCase hostCandidates{"host candidates", "POST", "sessions/<id>/candidates", Proof::session, {},
                                   candidateBatch(1), 429};
    // Token and body are both valid, so only the shared budget can refuse this. It goes out at
    // once on the open connection, because half a second later a token would be back.
    const RawReply limited = askOn(client, hostCandidates, controller->sessionToken.toUtf8());
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"message":"rate-limited","code":"rate-limited"})");
}

TEST_F(SessionRoutesTest, ASessionTakesAtMost128CandidatesFromItsController) {
    // A controller that keeps its own candidates, so that the test counts every one.
    controller->stalls = true;
    ASSERT_EQ(controller->createNow().status, 201);
    const QByteArray token = controller->sessionToken.toUtf8();
    const RouteCase batch{"batch", "POST", "sessions/<id>/candidates", Proof::session, {}, candidateBatch(64),
                          200};
    int accepted = 0;
    quint8 source = 30;
    // Two passes, 64 + 64 = 128. The batches are identical and both are accepted, so repeated
    // candidates count toward the limit like new ones.
    while (accepted + 64 <= 128) {
        // A new address for each post keeps the rate limit per address out of the count.
        ASSERT_EQ(ask(batch, token, source++).status, 200);
        accepted += 64;
    }
    const RouteCase one{"one", "POST", "sessions/<id>/candidates", Proof::session, {}, candidateBatch(1),
                        200};
    while (accepted < 128) {
        ASSERT_EQ(ask(one, token, source++).status, 200);
        ++accepted;
    }
    const RawReply refused = ask(one, token, source++);
    // The limit of the session answers 413, unlike the 429 of the limit per address, although both
    // carry the code rate-limited.
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, R"({"message":"rate-limited","code":"rate-limited"})");
    // The two counts are added because the limit covers both together. The refused candidate must
    // show up in neither.
    EXPECT_EQ(session()->runtime->remoteCandidateCount + session()->runtime->pendingRemoteCandidates.size(),
              128);
}

// Runs once for a desktop and once for a device that is none, each time with a new engine and
// router.
TEST(SessionRoutesRegistration, HostRoutesOnlyOnADesktop) {
    for (const DeviceType type : {DeviceType::windows, DeviceType::android}) {
        // Nothing is loaded and saves are dropped, so the favorites start empty and leave no
        // trace.
        FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
        TestHostSessionContext context{QString(), QString()};
        GStreamerCaptureEngine camera;
        PeerCertificatePins pins;
        const TestIdentity identity = TestIdentity::make();
        PeerHttpClients clients(pins, identity.certificate, identity.key);
        TestTransfers transfers;
        NetworkLogNotifier networkLog;
        // Declared after everything passed to it, so it is destroyed first and its collaborators
        // outlive it.
        WebcamSessionNotifier engine({.context = context,
                                      .device = DeviceInfo{type, QStringLiteral("Linux")},
                                      .captureEngine = camera,
                                      .favorites = favorites,
                                      .sessionClient = clients.sessionClient,
                                      .pins = pins,
                                      .transfers = transfers,
                                      .networkLog = networkLog});
        SessionRoutes routes(engine, favorites);
        Router router;
        routes.registerRoutes(router, ServerStart{});
        const QString id = newOpaqueId();
        EXPECT_TRUE(
            router.match("PUT", apiPath("webcam/controller-sessions/") + id + QStringLiteral("/state")));
        EXPECT_TRUE(router.match("POST", apiPath("webcam/controller-sessions/") + id +
                                             QStringLiteral("/candidates")));
        const bool desktop = type == DeviceType::windows;
        // Each comparison works both ways: the route must exist on a desktop and must be missing
        // elsewhere.
        EXPECT_EQ(router.match("GET", apiPath("webcam/preflight")).has_value(), desktop);
        EXPECT_EQ(router.match("POST", apiPath("webcam/sessions")).has_value(), desktop);
        EXPECT_EQ(router.match("DELETE", apiPath("webcam/sessions/") + id).has_value(), desktop);
        // Two controller routes everywhere, plus six host routes on a desktop: preflight, create,
        // read, end, commands and candidates. A new route has to be counted here.
        EXPECT_EQ(router.size(), desktop ? 8 : 2);
        if (!desktop) {
            FavoriteDevice peer;
            peer.id = newOpaqueId();
            peer.pairId = newOpaqueId();
            try {
                // Calls the engine without going through a route, as the refusal must hold there
                // too and not depend on the routes being unregistered.
                awaitTask(engine.lifecycle().acceptIncomingSession(peer, CreateSessionRequest{}, QString()));
                // Reached only when nothing was thrown. By default FAIL records the failure and
                // returns instead of throwing, so the catch below does not swallow it.
                FAIL() << "a session was accepted off a desktop";
            } catch (const ApiError& error) {
                EXPECT_EQ(error.status(), 403);
                EXPECT_EQ(error.code(), QStringLiteral("capture-device-required"));
            }
        }
    }
}

} // namespace
