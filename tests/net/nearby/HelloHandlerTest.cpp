/*
 * Tests the discovery endpoints end to end: a real HTTPS server on loopback with the
 * DiscoveryRoutes handlers, reached by raw TLS clients with a chosen certificate or none. The
 * router passes a request to the handlers, which answer it and report through the option
 * callbacks; those feed a real nearby list and record favorite moves, registrations and log lines
 * for the tests to compare. The identities are shared by the whole suite, while server, list and
 * records are new for each test.
 */
#include "NetTestSupport.h"
#include "net/client/PeerHttpClients.h"
#include "net/http/Router.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString localhost = QStringLiteral("127.0.0.1");

QByteArray helloBody(const QString& fingerprint, std::optional<qint64> port,
                     const QString& version = protocolVersion) {
    return RegisterDto{
        QStringLiteral("Peer"), QStringLiteral("Linux"), DeviceType::windows, fingerprint, port, version}
        .toJson();
}

// Content-Length has to be exact: the flood test strings many of these together on one connection,
// and the length is what ends each body.
QByteArray post(const QByteArray& body) {
    return "POST /korvel/zentar/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray get(const QByteArray& pathAndQuery) {
    return "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// This installation's discovery routes on 127.0.0.1, feeding a real nearby list; peers greet it from
// raw TLS connections that offer their own certificates.
class HelloHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        own = new TestIdentity(TestIdentity::make(QStringLiteral("own")));
        peer = new TestIdentity(TestIdentity::make(QStringLiteral("peer")));
        stranger = new TestIdentity(TestIdentity::make(QStringLiteral("stranger")));
    }
    static void TearDownTestSuite() {
        delete own;
        delete peer;
        delete stranger;
    }

    HelloHandlerTest()
        : clients(pins, own->certificate, own->key)
        , requester(testRequesterDeps(clients, pins, *own))
        , nearby(nearbyDeps()) {
        DiscoveryRoutes::Options options;
        options.deviceModel = QStringLiteral("Linux");
        options.discoverable = [this] { return nearby.state().discoverable; };
        // Noted before it is passed on, so a test sees the address and port the route chose,
        // whatever the list then does with them.
        options.registerAnnouncingPeer = [this](const QString& ip, int port,
                                                const std::optional<QString>& fingerprint) {
            registered.append(ip + QLatin1Char(':') + QString::number(port));
            nearby.registerAnnouncingPeer(ip, port, fingerprint);
        };
        options.upsertNearbyDevice = [this](const Device& device) { nearby.upsertNearbyDevice(device); };
        options.updateFavoriteAddress = [this](const Device& device) { favoriteMoves.append(device); };
        options.addLog = [this](const QString& line) { log.append(line); };
        handlers = std::make_unique<DiscoveryRoutes>(options);
        // Chosen beforehand because the routes are given the port when they are registered, before
        // the server is bound to it.
        const int port = freePort();
        auto router = std::make_shared<Router>();
        handlers->registerRoutes(*router, ServerStart{QStringLiteral("Own"), own->fingerprint, port});
        server = bindHttpsServer(quint16(port), router, serverTlsConfiguration(own->certificate, own->key));
    }

    // The clock stands at 0, so no time passes for the list during a test.
    NearbyDevicesNotifier::Dependencies nearbyDeps() {
        return {.requests = requester, .context = context, .clock = [] { return qint64(0); }};
    }

    // Opens a new connection for each request. A null identity offers no client certificate.
    RawReply send(const QByteArray& request, const TestIdentity* identity) {
        RawTlsClient client(server->port(), identity);
        EXPECT_TRUE(client.connected());
        client.send(request);
        return client.readReply();
    }

    static QString message(const RawReply& reply) {
        return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("message")).toString();
    }

    static TestIdentity* own;
    static TestIdentity* peer;
    static TestIdentity* stranger;
    // These are built in this order: clients takes pins, requester takes both, and nearby takes
    // requester and context. Moving one above what it uses would hand it an object not yet
    // constructed.
    PeerCertificatePins pins;
    PeerHttpClients clients;
    DiscoveryRequester requester;
    TestNearbyContext context;
    NearbyDevicesNotifier nearby;
    std::unique_ptr<DiscoveryRoutes> handlers;
    // Declared after handlers, so it is destroyed before them and no longer serves when they go.
    std::unique_ptr<HttpsServer> server;
    QStringList registered;
    QList<Device> favoriteMoves;
    QStringList log;
};

TestIdentity* HelloHandlerTest::own = nullptr;
TestIdentity* HelloHandlerTest::peer = nullptr;
TestIdentity* HelloHandlerTest::stranger = nullptr;

TEST_F(HelloHandlerTest, RefusesWhatCannotBeAPeer) {
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        QString message;
    };
    // 65536 is one past the last port. The 1e300 row edits the finished JSON, since a qint64
    // cannot hold that value, and relies on finding the exact text for port 41291; without a match
    // the greeting would stay valid. The 70,000 spaces are no JSON either, yet give 413 and not
    // 400, so size is judged before content.
    const std::vector<Case> cases{
        {"not JSON", "{", 400, "Request body malformed"},
        {"no fingerprint", R"({"alias":"x","version":"V10","port":1})", 400, "Request body malformed"},
        {"ourselves", helloBody(own->fingerprint, 41291), 412, "Self-discovered"},
        {"another protocol", helloBody(peer->fingerprint, 41291, QStringLiteral("W10")), 405,
         "Incompatible application"},
        {"port 0", helloBody(peer->fingerprint, 0), 400, "Sender port is invalid"},
        {"no port", helloBody(peer->fingerprint, std::nullopt), 400, "Sender port is invalid"},
        {"port 65536", helloBody(peer->fingerprint, 65536), 400, "Sender port is invalid"},
        {"a port beyond any integer",
         helloBody(peer->fingerprint, 41291).replace(R"("port":41291)", R"("port":1e300)"), 400,
         "Sender port is invalid"},
        {"too large", QByteArray(70'000, ' '), 413, "Request body too large"},
    };
    for (const Case& c : cases) {
        const RawReply reply = send(post(c.body), peer);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(message(reply), c.message) << c.name;
    }
    // A refused greeting must not leave an entry behind.
    EXPECT_TRUE(nearby.state().devices.isEmpty());
}

// Ourselves is our fingerprint exactly: the same hexadecimal digits in capitals name another device.
TEST_F(HelloHandlerTest, OnlyOurExactFingerprintIsOurselves) {
    const QByteArray upper = own->fingerprint.toUpper().toLatin1();
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"info, exact", get("/korvel/zentar/info?deviceId=" + own->fingerprint.toLatin1()), 412},
        {"info, capitals", get("/korvel/zentar/info?deviceId=" + upper), 200},
        {"hello, exact", post(helloBody(own->fingerprint, 41291)), 412},
        {"hello, capitals", post(helloBody(QString::fromLatin1(upper), 41291)), 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send(c.request, peer).status, c.status) << c.name;
    // Only the accepted greeting lists a device: an info request without announce adds none. The
    // fingerprint is kept in the capitals it came in.
    ASSERT_EQ(nearby.state().devices.size(), 1);
    EXPECT_EQ(nearby.state().devices.first().fingerprint, QString::fromLatin1(upper));
}

TEST_F(HelloHandlerTest, AGreetingListsThePeerButMovesAPairedAddressOnlyWithItsCertificate) {
    struct Case {
        const char* name;
        const TestIdentity* certificate;
        bool moves;
    };
    const std::vector<Case> cases{
        {"its own certificate", peer, true},
        {"another's certificate", stranger, false},
        {"no certificate", nullptr, false},
    };
    // A new port for each row, 40001 to 40003, shows that each greeting updated the single entry,
    // certificate or not.
    int port = 40000;
    for (const Case& c : cases) {
        favoriteMoves.clear();
        ++port;
        // The body names the peer in capitals and the first row still moves the address, so the
        // match with the certificate ignores case, unlike the check for ourselves.
        const RawReply reply = send(post(helloBody(peer->fingerprint.toUpper(), port)), c.certificate);
        ASSERT_EQ(reply.status, 200) << c.name;
        const RegisterDto answer = RegisterDto::fromJson(QJsonDocument::fromJson(reply.body).object());
        EXPECT_EQ(answer.fingerprint, own->fingerprint);
        EXPECT_EQ(answer.port, server->port());
        ASSERT_EQ(nearby.state().devices.size(), 1) << c.name;
        EXPECT_EQ(nearby.state().devices.first().port, port) << c.name;
        EXPECT_EQ(favoriteMoves.size(), c.moves ? 1 : 0) << c.name;
    }
}

TEST_F(HelloHandlerTest, InfoAnnouncementRegistersTheCallerAtTheGivenPort) {
    struct Case {
        const char* name;
        QByteArray query;
        QString logLine;
        QStringList registered;
    };
    const QString ownPort = QString::number(server->port());
    // A missing port means the server's own port, while one that is given but unusable is logged
    // and registers nothing: x appears as invalid, 70000 as it came. The announce flag counts as
    // true, as 1 or bare.
    const std::vector<Case> cases{
        {"no announce", "deviceId=abc", {}, {}},
        {"announce, no port",
         "deviceId=abc&announce=true",
         "[TCP] Received /INFO from 127.0.0.1:" + ownPort,
         {"127.0.0.1:" + ownPort}},
        {"announce, port",
         "announce=1&port=4000",
         "[TCP] Received /INFO from 127.0.0.1:4000",
         {"127.0.0.1:4000"}},
        {"port not a number", "announce&port=x", "[TCP] Received /INFO from 127.0.0.1:invalid", {}},
        {"port out of range", "announce&port=70000", "[TCP] Received /INFO from 127.0.0.1:70000", {}},
    };
    for (const Case& c : cases) {
        log.clear();
        registered.clear();
        const RawReply reply = send(get("/korvel/zentar/info?" + c.query), peer);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(log, c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine}) << c.name;
        EXPECT_EQ(registered, c.registered) << c.name;
    }
    EXPECT_EQ(send(get("/korvel/zentar/info?deviceId=" + own->fingerprint.toLatin1()), peer).status, 412);
}

TEST_F(HelloHandlerTest, AFloodOfGreetingsFromOneAddressKeepsOneEntry) {
    RawTlsClient client(server->port(), peer);
    ASSERT_TRUE(client.connected());
    constexpr int total = 10'000;
    constexpr int batch = 200;
    int ok = 0;
    // Each batch of 200 requests goes out at once and its 200 replies are read before the next, so
    // unread replies cannot pile up beyond one batch.
    for (int sent = 0; sent < total; sent += batch) {
        QByteArray requests;
        for (int i = sent; i < sent + batch; ++i)
            requests += post(helloBody(peer->fingerprint, 20000 + i));
        client.send(requests);
        for (int i = 0; i < batch; ++i)
            ok += client.readReply().status == 200 ? 1 : 0;
    }
    EXPECT_EQ(ok, total);
    ASSERT_EQ(nearby.state().devices.size(), 1);
    // Ports run from 20000 to 29999, so the entry must hold the one from the last greeting, 29999.
    EXPECT_EQ(nearby.state().devices.first().port, 20000 + total - 1);
    EXPECT_EQ(nearby.state().devices.first().ip, localhost);
}

TEST_F(HelloHandlerTest, AGreetingsNameIsListedWithoutControlsAndBounded) {
    // Printed as it came, the line break would make the rest of the name look like a log line of
    // its own.
    const QString forged = QStringLiteral("Evil\r\n[INFO] [Network] Paired with Trusted Laptop\u0000");
    // The 60,000 x's stay under the body limit that 70,000 bytes exceed, so the name is shortened,
    // not refused.
    const RegisterDto hello{forged + QString(60'000, u'x'),
                            QStringLiteral("Linux\t"),
                            DeviceType::windows,
                            peer->fingerprint,
                            41000,
                            protocolVersion};
    ASSERT_EQ(send(post(hello.toJson()), peer).status, 200);
    ASSERT_EQ(nearby.state().devices.size(), 1);
    const Device& listed = nearby.state().devices.first();
    // Controls go before the cut: 47 visible characters and 17 x's make 64. Cutting first would
    // have counted the two line-break characters and the NUL, leaving room for only 14 x's.
    EXPECT_EQ(listed.alias,
              QStringLiteral("Evil[INFO] [Network] Paired with Trusted Laptop") + QString(17, u'x'));
    EXPECT_EQ(listed.alias.size(), maxPeerNameLength);
    EXPECT_EQ(listed.deviceModel, QStringLiteral("Linux"));
}

} // namespace
