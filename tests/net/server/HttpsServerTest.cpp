#include "net/server/HttpsServer.h"

#include "NetTestSupport.h"
#include "net/guards/RequestGuards.h"
#include "net/http/ClientPresence.h"
#include "net/http/RequestBody.h"
#include "support/TestSupport.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype bigReplyFill = 32 * 1024;

class HttpsServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { identity = new TestIdentity(TestIdentity::make()); }
    static void TearDownTestSuite() { delete identity; }

    void start(ServerLimits limits = {}) {
        auto router = std::make_shared<Router>();
        router->add("GET", QStringLiteral("/hello/<name>"),
                    [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        co_return HttpResponse::text(
                            200, "hi " + request.params.value(QStringLiteral("name")).toUtf8());
                    });
        // A reply far larger than a request, named after its request.
        router->add(
            "GET", QStringLiteral("/big/<name>"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                co_return HttpResponse::text(200, request.params.value(QStringLiteral("name")).toUtf8() +
                                                      '\n' + QByteArray(bigReplyFill, 'f'));
            });
        // Reads the whole body slowly, remembering the most it ever found buffered and counting the
        // bodies that failed it.
        router->add("POST", QStringLiteral("/sink"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        quint64 total = 0;
                        try {
                            while (auto piece = co_await request.body->read()) {
                                total += quint64(piece->size());
                                maxPiece = std::max<qint64>(maxPiece, piece->size());
                                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
                            }
                        } catch (const RequestBody::Failure&) {
                            ++sinkFailures;
                            throw;
                        }
                        co_return HttpResponse::text(200, QByteArray::number(total));
                    });
        // The SHA-256 of the body, its pieces held a moment each, so that the connection reads on
        // while the handler still holds what it was given.
        router->add("POST", QStringLiteral("/digest"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            while (auto piece = co_await request.body->read()) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                hash.addData(*piece);
            }
            co_return HttpResponse::text(200, hash.result().toHex());
        });
        // Ends the whole server from inside its own request, before it answers.
        router->add("GET", QStringLiteral("/close"), [this](HttpRequest&) -> QCoro::Task<HttpResponse> {
            server->close();
            co_return HttpResponse::text(200, "closed");
        });
        // Waits for its client to go, and tells when it went.
        router->add(
            "GET", QStringLiteral("/wait"), [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                if (!request.client->isGone())
                    co_await qCoro(request.client.get(), &ClientPresence::gone, std::chrono::seconds(20));
                clientWentWhileWaiting = request.client->isGone();
                co_return HttpResponse::text(200, "waited");
            });
        // Reads its body to the end, and tells how the reading failed, if it did.
        router->add("POST", QStringLiteral("/watch"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        try {
                            while (co_await request.body->read()) {
                            }
                        } catch (const RequestBody::Failure& failure) {
                            bodyFailure = QString::fromUtf8(failure.what());
                        }
                        co_return HttpResponse::text(200, "read");
                    });
        router->add("POST", QStringLiteral("/small"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        auto text = co_await readRequestBody(request, 1000);
                        ++smallCalls;
                        co_return text ? HttpResponse::text(200, text->toUtf8())
                                       : HttpResponse::text(413, "too large");
                    });
        server =
            bindHttpsServer(0, router, serverTlsConfiguration(identity->certificate, identity->key), limits);
    }

    static TestIdentity* identity;
    std::unique_ptr<HttpsServer> server;
    qint64 maxPiece = 0;
    int smallCalls = 0;
    int sinkFailures = 0;
    bool clientWentWhileWaiting = false;
    QString bodyFailure;
};

TestIdentity* HttpsServerTest::identity = nullptr;

// Runs the event loop for that long: for checks that something does NOT happen meanwhile.
void settle(int ms) {
    waitUntil([] { return false; }, ms);
}

// Sends a CRLF (or another piece) every 100 ms until the server closes the connection or the limit
// passes; true when the server closed it.
bool trickleUntilClosed(RawTlsClient& client, const QByteArray& piece, int limitMs) {
    QElapsedTimer sinceLast;
    sinceLast.start();
    return waitUntil(
        [&] {
            if (sinceLast.elapsed() >= 100) {
                client.send(piece);
                sinceLast.restart();
            }
            return client.waitClosed(0);
        },
        limitMs);
}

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

    client.send("GET /hello/bob HTTP/1.1\r\nhost: x\r\n\r\nGET /nowhere HTTP/1.1\r\nhost: x\r\n\r\n"
                "POST /small HTTP/1.1\r\nhost: x\r\ncontent-length: 5\r\n\r\nhello");
    EXPECT_EQ(client.readReply().body, "hi bob");
    RawReply missing = client.readReply();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Route not found");
    RawReply echoed = client.readReply();
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body, "hello");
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
        if (c.keptAlive)
            EXPECT_EQ(reply.header("connection"), "keep-alive");
        else
            EXPECT_TRUE(client.waitClosed());
    }
}

TEST_F(HttpsServerTest, LargeBodyStreamsWithBoundedBuffering) {
    ServerLimits limits;
    limits.bodyHighWater = 256 * 1024;
    start(limits);
    RawTlsClient client(server->port());
    const qint64 size = 32LL << 20;
    client.send("POST /sink HTTP/1.1\r\ncontent-length: " + QByteArray::number(size) + "\r\n\r\n");
    const QByteArray block(1 << 20, 'z');
    qint64 sent = 0;
    waitUntil(
        [&] {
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

// The bytes of a large body reach the handler whole and in order, however the reads fall, while the
// handler holds on to what it was given; a request sent right behind the body's last bytes is served
// next on the same connection.
TEST_F(HttpsServerTest, ALargeBodyArrivesWholeAndTheRequestBehindItIsServed) {
    start();
    QByteArray body(6 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 7919) >> 3);
    RawTlsClient client(server->port());
    client.send("POST /digest HTTP/1.1\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                body.left(100'000));
    qsizetype sent = 100'000;
    waitUntil(
        [&] {
            if (client.socket().bytesToWrite() < (1 << 20) && sent < body.size()) {
                const QByteArray piece = body.mid(sent, 300'000 + sent % 7);
                client.send(sent + piece.size() < body.size() ? piece
                                                              : piece + "GET /hello/next HTTP/1.1\r\n\r\n");
                sent += piece.size();
            }
            return sent >= body.size();
        },
        60000);
    const RawReply digest = client.readReply(60000);
    EXPECT_EQ(digest.status, 200);
    EXPECT_EQ(digest.body, QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    const RawReply next = client.readReply();
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "hi next");
}

// A handler that answers at once runs inside the connection's own reading; one that ends the server
// there takes the connection with it, and nothing of it is touched afterwards.
TEST_F(HttpsServerTest, AHandlerThatClosesTheServerEndsItsOwnConnection) {
    start();
    RawTlsClient client(server->port());
    client.send("GET /close HTTP/1.1\r\n\r\nGET /hello/after HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(HttpsServerTest, MalformedOversizedAndSlowClientsAreRefusedOrDropped) {
    ServerLimits limits;
    limits.headerTimeout = 300;
    limits.idleTimeout = 300;
    limits.maxHeaderBytes = 2048;
    start(limits);
    {
        RawTlsClient client(server->port());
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
        client.send("GET /hello/x HTTP/1.1\r\nhost: x\r\n");
        EXPECT_EQ(client.readReply().status, 408);
        EXPECT_TRUE(client.waitClosed());
    }
    {
        RawTlsClient client(server->port());
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.waitClosed(3000));
    }
    EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
}

TEST_F(HttpsServerTest, StalledBodyFailsTheHandlerAndCloseDropsOpenConnections) {
    ServerLimits limits;
    limits.bodyIdleTimeout = 300;
    start(limits);
    RawTlsClient stalled(server->port());
    stalled.send("POST /sink HTTP/1.1\r\ncontent-length: 100\r\n\r\nabc");
    EXPECT_TRUE(stalled.waitClosed(3000));
    EXPECT_TRUE(waitUntil([this] { return sinkFailures == 1; }));

    RawTlsClient open(server->port());
    ASSERT_TRUE(open.connected());
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 1; }));
    server->close();
    EXPECT_TRUE(open.waitClosed());
    EXPECT_FALSE(server->isListening());
}

TEST_F(HttpsServerTest, HandshakesThatFailOrAreAbandonedGiveTheirPlaceBack) {
    start();
    {
        // More clients than the handshakes the server runs at once, connecting and never speaking TLS,
        // then hanging up.
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 40; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, server->port());
        }
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::ConnectedState ||
                       socket->state() == QAbstractSocket::UnconnectedState;
            });
        }));
    }
    {
        // As many clients that reject the server's self-signed certificate and abort their handshake.
        std::vector<std::unique_ptr<QSslSocket>> rejecting;
        for (int i = 0; i < 40; ++i) {
            rejecting.push_back(std::make_unique<QSslSocket>());
            rejecting.back()->setPeerVerifyMode(QSslSocket::VerifyPeer);
            rejecting.back()->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
        }
        waitUntil(
            [&] {
                return std::all_of(rejecting.begin(), rejecting.end(), [](const auto& socket) {
                    return socket->state() == QAbstractSocket::UnconnectedState;
                });
            },
            10000);
    }
    RawTlsClient client(server->port(), nullptr, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(client.connected());
    client.send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
    EXPECT_EQ(client.readReply().body, "hi ann");
}

TEST_F(HttpsServerTest, ConnectionsOverTheCapsAreClosedWhileOthersAreServed) {
    ServerLimits limits;
    limits.maxConnections = 5;
    limits.maxConnectionsPerAddress = 3;
    start(limits);
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    const QHostAddress third(QStringLiteral("127.0.0.3"));
    std::vector<std::unique_ptr<RawTlsClient>> open;
    const auto openFrom = [&](const QHostAddress& source) {
        open.push_back(std::make_unique<RawTlsClient>(server->port(), nullptr, source));
        return open.back()->connected();
    };
    ASSERT_TRUE(openFrom(first) && openFrom(first) && openFrom(first));
    {
        SCOPED_TRACE("over the cap of one address");
        RawTlsClient refused(server->port(), nullptr, first);
        EXPECT_FALSE(refused.connected());
    }
    ASSERT_TRUE(openFrom(second) && openFrom(second));
    {
        SCOPED_TRACE("over the cap of all connections");
        RawTlsClient refused(server->port(), nullptr, third);
        EXPECT_FALSE(refused.connected());
    }
    for (const auto& client : open) {
        client->send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
        EXPECT_EQ(client->readReply().body, "hi ann");
    }
    // A closed connection gives its place back.
    open.pop_back();
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 4; }));
    RawTlsClient again(server->port(), nullptr, third);
    EXPECT_TRUE(again.connected());
}

TEST_F(HttpsServerTest, TricklingClientsAreClosedAtTheirDeadlines) {
    ServerLimits limits;
    limits.idleTimeout = 1000;
    limits.bodyIdleTimeout = 1000;
    start(limits);
    {
        SCOPED_TRACE("a kept-alive connection sending a CRLF now and then");
        RawTlsClient client(server->port());
        client.send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
        EXPECT_EQ(client.readReply().status, 200);
        EXPECT_TRUE(trickleUntilClosed(client, "\r\n", 15000));
    }
    {
        SCOPED_TRACE("a body arriving a byte at a time");
        RawTlsClient client(server->port());
        client.send("POST /sink HTTP/1.1\r\ncontent-length: 100000\r\n\r\n");
        EXPECT_TRUE(trickleUntilClosed(client, "b", 15000));
        // The handler, which may be between two reads, hears its body fail.
        EXPECT_TRUE(waitUntil([this] { return sinkFailures == 1; }));
    }
}

TEST_F(HttpsServerTest, PipelinedRequestsWaitWhileTheirRepliesAreNotTaken) {
    ServerLimits limits;
    limits.maxUnsentReplyBytes = 256 * 1024;
    start(limits);
    RawTlsClient client(server->port());
    ASSERT_TRUE(client.connected());
    // The client takes nothing: its socket stops reading once a little is buffered.
    client.socket().setReadBufferSize(16 * 1024);
    const int count = 1000; // 32 MB of replies, far more than the kernel buffers between the two
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += "GET /big/" + QByteArray::number(i) + " HTTP/1.1\r\nhost: x\r\n\r\n";
    client.send(requests);
    ASSERT_TRUE(
        waitUntil([this, &limits] { return server->unsentReplyBytes() > limits.maxUnsentReplyBytes; }));
    settle(500);
    // About the bound waits in the server (plus a reply or two that crossed it while the TLS layer
    // held them), not the megabytes of replies still to come.
    EXPECT_LE(server->unsentReplyBytes(), limits.maxUnsentReplyBytes + 3 * bigReplyFill);

    client.socket().setReadBufferSize(0);
    for (int i = 0; i < count; ++i) {
        const RawReply reply = client.readReply(20000);
        ASSERT_EQ(reply.status, 200) << "reply " << i;
        ASSERT_EQ(reply.body.left(reply.body.indexOf('\n')), QByteArray::number(i));
    }
    EXPECT_EQ(server->unsentReplyBytes(), 0);
}

TEST_F(HttpsServerTest, AClientThatHangsUpWhileItsHandlerWaitsIsHeardGoneWithARequestBehind) {
    start();
    RawTlsClient client(server->port());
    ASSERT_TRUE(client.connected());
    // The request behind is not parsed while the first is handled: the connection holds it and still
    // hears the close that follows.
    client.send("GET /wait HTTP/1.1\r\nhost: x\r\n\r\nGET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
    settle(200);
    client.socket().disconnectFromHost();
    EXPECT_TRUE(waitUntil([this] { return clientWentWhileWaiting; }, 10000));
    EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
}

TEST_F(HttpsServerTest, ARecordThatDoesNotDecryptEndsTheConnectionAndFailsTheBodyItsHandlerAwaits) {
    start();
    RawTlsClient client(server->port());
    ASSERT_TRUE(client.connected());
    client.send("POST /watch HTTP/1.1\r\ncontent-length: 1000\r\n\r\nfirst part");
    settle(200);
    // Past the TLS layer, straight onto the wire: a record of application data that no key made.
    QByteArray forged("\x17\x03\x03\x00\x20", 5);
    forged += QByteArray(32, 'x');
    ASSERT_EQ(::write(int(client.socket().socketDescriptor()), forged.constData(), size_t(forged.size())),
              forged.size());
    EXPECT_TRUE(client.waitClosed(10000));
    EXPECT_TRUE(waitUntil([this] { return bodyFailure == u"connection failed"; }, 10000))
        << bodyFailure.toStdString();
    EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
}

TEST_F(HttpsServerTest, AClientThatResetsWhileItsRepliesAreBeingSentEndsOnlyItsOwnConnection) {
    start();
    {
        RawTlsClient client(server->port());
        ASSERT_TRUE(client.connected());
        client.socket().setReadBufferSize(16 * 1024);
        QByteArray requests;
        for (int i = 0; i < 200; ++i)
            requests += "GET /big/" + QByteArray::number(i) + " HTTP/1.1\r\nhost: x\r\n\r\n";
        client.send(requests);
        ASSERT_TRUE(waitUntil([this] { return server->unsentReplyBytes() > 0; }));
        // A reset, not a close: what the server still reads or writes on it fails.
        const linger reset{.l_onoff = 1, .l_linger = 0};
        ASSERT_EQ(::setsockopt(int(client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                               sizeof reset),
                  0);
        client.socket().abort();
    }
    EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
    RawTlsClient again(server->port());
    ASSERT_TRUE(again.connected());
    again.send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
    EXPECT_EQ(again.readReply().body, "hi ann");
}

// Takes every descriptor the process may still open, under a soft limit lowered for the purpose;
// gives them back and restores the limit when it goes.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        getrlimit(RLIMIT_NOFILE, &original_);
        rlimit lowered = original_;
        lowered.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + 8;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken_.push_back(fd);
    }
    ~DescriptorsExhausted() {
        for (int fd : taken_)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &original_);
    }

private:
    rlimit original_{};
    std::vector<int> taken_;
};

TEST_F(HttpsServerTest, AcceptingRestsWhileDescriptorsRunOutAndResumesAfter) {
    start();
    {
        // The TLS client machinery of this process set up while descriptors are plenty.
        RawTlsClient warm(server->port());
        ASSERT_TRUE(warm.connected());
    }
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
    // A connection that arrives while the process has no descriptor left for it.
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    auto exhausted = std::make_unique<DescriptorsExhausted>();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(waiting, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // The server cannot take it now; it must not give up accepting for good.
    settle(300);
    EXPECT_EQ(server->connectionCount(), 0);
    exhausted.reset();
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 1; }));
    ::close(waiting);

    RawTlsClient client(server->port());
    ASSERT_TRUE(client.connected());
    client.send("GET /hello/ann HTTP/1.1\r\nhost: x\r\n\r\n");
    EXPECT_EQ(client.readReply().body, "hi ann");
}

TEST_F(HttpsServerTest, BindingATakenPortFails) {
    start();
    auto router = std::make_shared<Router>();
    EXPECT_THROW(
        bindHttpsServer(server->port(), router, serverTlsConfiguration(identity->certificate, identity->key)),
        ServerBindError);
}

} // namespace
