/*
 * Runs an HTTPS server on a local port and talks to it over raw TLS sockets, so that reply
 * framing, status codes and connection closing are checked as they appear on the wire. A test
 * calls start with the limits it needs, which builds the routes and binds the server, and then
 * opens clients against server->port(). The certificate is shared by the whole suite, while the
 * server and the counters are new for each test.
 */
#include "net/server/HttpsServer.h"

#include "NetTestSupport.h"
#include "net/guards/RequestGuards.h"
#include "support/TestSupport.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

namespace {

class HttpsServerTest : public ::testing::Test {
protected:
    // Making an identity runs openssl and generates an RSA key, so it is done once for the suite
    // and not before each test.
    static void SetUpTestSuite() { identity = new TestIdentity(TestIdentity::make()); }
    static void TearDownTestSuite() { delete identity; }

    // Has to come first in a test: until it has run, server is null and there is no port to
    // connect to. The handlers capture the fixture, whose fields they update.
    void start(ServerLimits limits = {}) {
        auto router = std::make_shared<Router>();
        router->add("GET", QStringLiteral("/hello/<name>"),
                    [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        co_return HttpResponse::text(
                            200, "hi " + request.params.value(QStringLiteral("name")).toUtf8());
                    });
        // Reads the whole body slowly, remembering the most it ever found buffered.
        router->add("POST", QStringLiteral("/sink"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        quint64 total = 0;
                        while (auto piece = co_await request.body->read()) {
                            total += quint64(piece->size());
                            maxPiece = std::max<qint64>(maxPiece, piece->size());
                            // The pause lets the sender get ahead of the handler, so a server that
                            // kept reading from the socket without limit would show up as one very
                            // large piece.
                            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
                        }
                        co_return HttpResponse::text(200, QByteArray::number(total));
                    });
        router->add("POST", QStringLiteral("/small"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        // An empty optional means that the body went over the 1000 bytes allowed
                        // here, and the handler itself turns that into the 413.
                        auto text = co_await readRequestBody(request, 1000);
                        ++smallCalls;
                        co_return text ? HttpResponse::text(200, text->toUtf8())
                                       : HttpResponse::text(413, "too large");
                    });
        // Port 0 lets the system choose a free port, so tests do not collide; server->port() tells
        // which one it was.
        server =
            bindHttpsServer(0, router, serverTlsConfiguration(identity->certificate, identity->key), limits);
    }

    static TestIdentity* identity;
    std::unique_ptr<HttpsServer> server;
    qint64 maxPiece = 0;
    int smallCalls = 0;
};

TestIdentity* HttpsServerTest::identity = nullptr;

TEST_F(HttpsServerTest, ServesSeveralRequestsOnOneKeptAliveConnectionIncludingPipelined) {
    start();
    RawTlsClient client(server->port());
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.socket().peerCertificate(), identity->certificate);

    client.send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
    RawReply first = client.readReply();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "hi ann");
    EXPECT_EQ(first.header("connection"), "keep-alive");

    // Three requests leave in one write. The replies must come back in the order of the requests,
    // the 404 must not end the connection, and the content-length of 5 marks where the last body
    // stops.
    client.send("GET /hello/bob HTTP/1.1\r\nhost: x\r\n\r\nGET /nowhere HTTP/1.1\r\nhost: x\r\n\r\n"
                "POST /small HTTP/1.1\r\nhost: x\r\ncontent-length: 5\r\n\r\nhello");
    EXPECT_EQ(client.readReply().body, "hi bob");
    RawReply missing = client.readReply();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Route not found");
    RawReply echoed = client.readReply();
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body, "hello");
    // A count of one shows that all four requests shared a single connection.
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(HttpsServerTest, BodyLimitsHoldForDeclaredChunkedAndExactLengths) {
    start();
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        bool keptAlive;
    };
    const QByteArray exact(1000, 'a');
    // The chunk size 3e9 is 1001 in hexadecimal: the 1000 bytes of `exact` and one more `a`, a
    // single byte past the limit of the route. The declared lengths of 70000 and 5000 have to be
    // refused from the header alone, since no body follows them.
    const Case cases[] = {
        {"exactly the limit", "POST /small HTTP/1.1\r\ncontent-length: 1000\r\n\r\n" + exact, 200, true},
        {"declared over the limit, nothing sent", "POST /small HTTP/1.1\r\ncontent-length: 70000\r\n\r\n",
         413, false},
        {"chunked over the limit",
         "POST /small HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n3e9\r\n" + exact + "a\r\n0\r\n\r\n", 413,
         false},
        {"100-continue over the limit",
         "POST /small HTTP/1.1\r\ncontent-length: 5000\r\nexpect: 100-continue\r\n\r\n", 413, false},
        // The refusal must reach a client that keeps sending: a reset over its unread body would lose it.
        {"declared over the limit, body sent all the same",
         "POST /small HTTP/1.1\r\ncontent-length: 4000000\r\n\r\n" + QByteArray(4000000, 'b'), 413, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTlsClient client(server->port());
        client.send(c.request);
        RawReply reply = client.readReply();
        EXPECT_EQ(reply.status, c.status);
        // After a refusal the rest of the body may still be on its way and could be mistaken for
        // the next request, so the connection has to close. An accepted body was read to its end
        // and leaves the connection usable.
        if (c.keptAlive)
            EXPECT_EQ(reply.header("connection"), "keep-alive");
        else
            EXPECT_TRUE(client.waitClosed());
    }
}

TEST_F(HttpsServerTest, LargeBodyStreamsWithBoundedBuffering) {
    ServerLimits limits;
    // With this mark the final bound is 262144 + 524288 = 786432 bytes, less than a fortieth of
    // the 33554432 bytes sent.
    limits.bodyHighWater = 256 * 1024;
    start(limits);
    RawTlsClient client(server->port());
    const qint64 size = 32LL << 20;
    client.send("POST /sink HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) + "\r\n\r\n");
    const QByteArray block(1 << 20, 'z');
    qint64 sent = 0;
    waitUntil(
        [&] {
            // The condition does the sending as well: each poll adds a 1 MiB block only while less
            // than 4 MiB wait in the client's socket, so the client does not queue the whole body
            // at once. The size is 32 whole blocks, so `sent` ends exactly on it.
            if (client.socket().bytesToWrite() < (4 << 20) && sent < size) {
                client.socket().write(block);
                sent += block.size();
            }
            return sent >= size;
        },
        60000);
    RawReply reply = client.readReply(60000);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray::number(size));
    // What the handler ever found waiting stays near the high-water mark, far below the body size.
    EXPECT_LE(maxPiece, limits.bodyHighWater + 512 * 1024);
}

TEST_F(HttpsServerTest, MalformedOversizedAndSlowClientsAreRefusedOrDropped) {
    ServerLimits limits;
    limits.headerTimeout = 300;
    limits.idleTimeout = 300;
    limits.maxHeaderBytes = 2048;
    start(limits);
    {
        RawTlsClient client(server->port());
        // This header block is complete and well formed; its 4096-byte value alone passes the 2048
        // allowed, hence 431 and not 400.
        client.send("GET /hello/x HTTP/1.1\r\nx-big: " + QByteArray(4096, 'b') + "\r\n\r\n");
        EXPECT_EQ(client.readReply().status, 431);
        EXPECT_TRUE(client.waitClosed());
    }
    {
        RawTlsClient client(server->port());
        client.send("NOT HTTP AT ALL\r\n\r\n");
        EXPECT_EQ(client.readReply().status, 400);
        EXPECT_TRUE(client.waitClosed());
    }
    {
        RawTlsClient client(server->port());
        // The blank line that ends the headers is left out, so the request never completes and the
        // header timeout answers with 408.
        client.send("GET /hello/x HTTP/1.1\r\nhost: x\r\n");
        EXPECT_EQ(client.readReply().status, 408);
        EXPECT_TRUE(client.waitClosed());
    }
    {
        // This client finishes the handshake and then sends nothing, so it is the server that must
        // end the idle connection.
        RawTlsClient client(server->port());
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.waitClosed(3000));
    }
    // The server may notice a closed connection a little later than the client does, so the count
    // is polled and not read once.
    EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
}

TEST_F(HttpsServerTest, StalledBodyFailsTheHandlerAndCloseDropsOpenConnections) {
    ServerLimits limits;
    limits.bodyIdleTimeout = 300;
    start(limits);
    RawTlsClient stalled(server->port());
    // Only 3 of the 100 declared bytes are sent, which leaves the handler waiting in read until
    // the body timeout ends it.
    stalled.send("POST /sink HTTP/1.1\r\ncontent-length: 100\r\n\r\nabc");
    EXPECT_TRUE(stalled.waitClosed(3000));

    RawTlsClient open(server->port());
    ASSERT_TRUE(open.connected());
    // A count of exactly one means that the stalled connection is gone and the new one is
    // registered, so close has an open connection to drop.
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 1; }));
    server->close();
    EXPECT_TRUE(open.waitClosed());
    EXPECT_FALSE(server->isListening());
}

TEST_F(HttpsServerTest, BindingATakenPortFails) {
    // The fixture's server keeps its port for the whole test, so the second bind to the same
    // number must throw.
    start();
    auto router = std::make_shared<Router>();
    EXPECT_THROW(
        bindHttpsServer(server->port(), router, serverTlsConfiguration(identity->certificate, identity->key)),
        ServerBindError);
}

} // namespace
