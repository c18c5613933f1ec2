/*
 * Sends broken bodies over TLS to the hello and pair routes and expects the same 400 reply with
 * the same JSON message from both. The two identities are made once for the suite, while the
 * server and the pairing host are built anew for each test. Requests are written as raw HTTP
 * bytes, so bodies that no JSON writer would produce can still be sent.
 */
#include "NetTestSupport.h"
#include "net/http/Router.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/PairRoutes.h"
#include "net/pairing/PairingHost.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The routes that take a JSON body, served on 127.0.0.1 as the program serves them, with a real
// pairing host behind the pair route.
class MalformedBodyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        own = new TestIdentity(TestIdentity::make(QStringLiteral("own")));
        peer = new TestIdentity(TestIdentity::make(QStringLiteral("peer")));
    }
    static void TearDownTestSuite() {
        delete own;
        delete peer;
    }

    MalformedBodyTest()
        : favorites(FavoriteDevicesStorage{[] { return std::optional<QStringList>(); },
                                           [](const QStringList&) {}}) {
        PairingHost::Dependencies hostDeps;
        hostDeps.favorites = &favorites;
        // Reads the server pointer when it is called, not here: the server is bound further down,
        // so the host must not call this before then.
        hostDeps.serverStart = [this] {
            return ServerStart{QStringLiteral("Own"), own->fingerprint, server->port()};
        };
        hostDeps.newPairId = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        host = std::make_unique<PairingHost>(std::move(hostDeps));
        handlers = std::make_unique<DiscoveryRoutes>(DiscoveryRoutes::Options{});
        pairRoutes = std::make_unique<PairRoutes>(
            [this](HttpRequest& request) { return host->handlePairRequest(request); });
        auto router = std::make_shared<Router>();
        // Port 0 lets the system pick a free port. The routes need that port in their ServerStart,
        // so the server is bound first and the shared router is filled afterwards.
        server = bindHttpsServer(0, router, serverTlsConfiguration(own->certificate, own->key));
        const ServerStart start{QStringLiteral("Own"), own->fingerprint, server->port()};
        handlers->registerRoutes(*router, start);
        pairRoutes->registerRoutes(*router, start);
    }

    RawReply post(const QByteArray& route, const QByteArray& body) {
        RawTlsClient client(server->port(), peer);
        EXPECT_TRUE(client.connected());
        // Content-Length is taken from the body's real size, so the truncated JSON is a complete
        // HTTP request and fails as JSON, not as a cut connection.
        client.send("POST /korvel/zentar/" + route +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Content-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return client.readReply();
    }

    static TestIdentity* own;
    static TestIdentity* peer;
    FavoriteDevicesNotifier favorites;
    std::unique_ptr<PairingHost> host;
    std::unique_ptr<DiscoveryRoutes> handlers;
    std::unique_ptr<PairRoutes> pairRoutes;
    // Declared last and so destroyed first, before the routes, host and favorites that its
    // handlers reach through plain pointers.
    std::unique_ptr<HttpsServer> server;
};

TestIdentity* MalformedBodyTest::own = nullptr;
TestIdentity* MalformedBodyTest::peer = nullptr;

TEST_F(MalformedBodyTest, EveryRouteWithABodyRefusesAMalformedOneWith400) {
    const struct {
        const char* name;
        QByteArray body;
    } bodies[] = {
        {"invalid UTF-8", "\xff\xfe{\"alias\":\"x\"}"},
        {"invalid UTF-8 inside a string",
         "{\"alias\":\"\xc3\x28\",\"fingerprint\":\"f\",\"version\":\"V10\"}"},
        {"truncated JSON", R"({"alias":"x","fingerprint":)"},
        {"array", R"([{"alias":"x","fingerprint":"f","version":"V10"}])"},
        {"a bare string", R"("hello")"},
        {"empty", ""},
    };
    for (const QByteArray& route : {QByteArray("hello"), QByteArray("pair")}) {
        for (const auto& c : bodies) {
            const RawReply reply = post(route, c.body);
            EXPECT_EQ(reply.status, 400) << route.constData() << ": " << c.name;
            EXPECT_EQ(reply.body, R"({"message":"Request body malformed"})")
                << route.constData() << ": " << c.name;
        }
    }
    // A refused pair body must not leave a request waiting for the user to answer.
    EXPECT_FALSE(host->pendingRequest());
}

} // namespace
