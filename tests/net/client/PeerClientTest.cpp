/*
 * Tests certificate pins against a clock set by hand, then the HTTP client against a real HTTPS
 * server and mute TCP listeners on 127.0.0.1. Client, server and test share one event loop, so a
 * test waits by running that loop. Requests mostly go through perform(), which turns a thrown
 * PeerRequestError into a value to compare. The fixture's routes are wrapped so that running
 * handlers are counted, and TearDown drops the server before it waits for that count to reach
 * zero. Tests that destroy a client early then drain the loop, so that a leftover callback would
 * run inside the test.
 */
#include "NetTestSupport.h"
#include "net/client/CancelToken.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerRequestError.h"
#include "net/guards/RequestGuards.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The pins' clock counts in microseconds, so 120 * second is 120,000,000.
constexpr qint64 second = 1'000'000;

TEST(PeerCertificatePinsTest, PinsRefuseOthersUntilTheyExpire) {
    qint64 now = 0;
    // The clock is a callback reading `now`, so a test moves time by assigning the variable and
    // never sleeps.
    PeerCertificatePins pins([&] { return now; });
    const QString ip = QStringLiteral("10.0.0.5");
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 41291)) << "no pin: anything goes";
    // A certificate is remembered as seen by the check itself, even where no pin exists for the
    // address.
    EXPECT_EQ(pins.seenFingerprint(ip, 41291), QStringLiteral("bbbb"));

    // Pinned at 0 s, this holds for 120 s: the other certificate is refused at 60 s and still at
    // exactly 120 s, and passes at 121 s. Fingerprints compare without regard to case.
    pins.addFingerprintPin(QStringLiteral("AAAA"), ip, 41291);
    now = 60 * second;
    EXPECT_FALSE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 41291));
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("aaaa"), ip, 41291)) << "pinned in lower case";
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 41292)) << "pins are per port";
    now = 120 * second;
    EXPECT_FALSE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 41291))
        << "expiring exactly now stays";
    now = 121 * second;
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 41291));
    EXPECT_FALSE(pins.hasPins(ip, 41291));

    // A second pin does not replace the first. The pin for aaaa is set at 121 s and that for cccc
    // at 221 s, when the first has 20 s left, so either certificate passes.
    pins.addFingerprintPin(QStringLiteral("aaaa"), ip, 1);
    now += 100 * second;
    pins.addFingerprintPin(QStringLiteral("cccc"), ip, 1);
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("aaaa"), ip, 1));
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("cccc"), ip, 1));
}

TEST(PeerCertificatePinsTest, AHeldPinLastsTheWholeExchange) {
    qint64 now = 0;
    PeerCertificatePins pins([&] { return now; });
    const QString ip = QStringLiteral("10.0.0.5");
    // While the hold exists the pin does not expire, here for an hour. Its 120 s start at the
    // release: at 3600 + 119 s it still refuses another certificate, at 3600 + 121 s it is gone.
    auto hold = pins.holdFingerprintPin(QStringLiteral("aaaa"), ip, 1);
    now = 3600 * second;
    EXPECT_FALSE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 1));
    hold.reset();
    now += 119 * second;
    EXPECT_FALSE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 1)) << "120 s more after release";
    now += 2 * second;
    EXPECT_TRUE(pins.verifyPeerCertificate(QStringLiteral("bbbb"), ip, 1));
}

TEST(PeerCertificatePinsTest, SeenFingerprintsAreBounded) {
    PeerCertificatePins pins;
    // Fills the record with 256 addresses that differ only by port. The 257th then pushes out the
    // oldest, port 1, so a long run over many peers cannot grow it without end.
    for (int port = 1; port <= 256; ++port)
        pins.verifyPeerCertificate(QStringLiteral("aa"), QStringLiteral("10.0.0.1"), port);
    EXPECT_TRUE(pins.seenFingerprint(QStringLiteral("10.0.0.1"), 1));
    pins.verifyPeerCertificate(QStringLiteral("aa"), QStringLiteral("10.0.0.1"), 257);
    EXPECT_FALSE(pins.seenFingerprint(QStringLiteral("10.0.0.1"), 1));
    EXPECT_TRUE(pins.seenFingerprint(QStringLiteral("10.0.0.1"), 257));
}

// Runs a request from the event loop and carries its failure kind out (this QCoro's waitFor does not
// return for a task that throws).
struct Outcome {
    std::optional<PeerReply> reply;
    std::optional<PeerRequestError::Kind> failure;
};

Outcome perform(std::function<QCoro::Task<PeerReply>()> call) {
    // The call is handed over as a parameter, not captured: parameters are kept in the coroutine's
    // frame across suspensions, while captures would live only as long as the lambda object.
    auto body = [](std::function<QCoro::Task<PeerReply>()> call) -> QCoro::Task<Outcome> {
        // Gives control back to the event loop once, so the request starts, and may fail, while
        // waitFor is already running its loop.
        co_await QCoro::sleepFor(0ms);
        Outcome outcome;
        try {
            outcome.reply = co_await call();
        } catch (const PeerRequestError& error) {
            // The error is caught inside the task, so the task itself ends normally and waitFor
            // returns.
            outcome.failure = error.kind();
        }
        co_return outcome;
    };
    return QCoro::waitFor(body(std::move(call)));
}

// Waits that long, or less once the client has gone: nobody is left to take the reply then, and a
// test need not outlast a wait meant for a client that stays.
QCoro::Task<> holdFor(const HttpRequest& request, std::chrono::milliseconds time) {
    // A client already gone will not emit the signal again, so without this check the wait would
    // last its full time.
    if (!request.client->isGone())
        co_await qCoro(request.client.get(), &ClientPresence::gone, time);
}

// Runs a handler, counted in `running` while it runs.
QCoro::Task<HttpResponse> counted(HttpHandler handler, HttpRequest& request, RunningHandlers running) {
    // The scope lives in the coroutine's frame, so the handler stays counted while it is suspended
    // and is released when it returns or throws. The handler is taken by value for the same
    // reason: its function object must last until the reply.
    const RunningHandlers::Scope scope = running.enter();
    co_return co_await handler(request);
}

class PeerClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        serverIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("server")));
        clientIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("client")));
    }
    static void TearDownTestSuite() {
        delete serverIdentity;
        delete clientIdentity;
    }
    void SetUp() override {
        auto router = std::make_shared<Router>();
        // Registers a handler behind counted(). A route added to the router directly would escape
        // the count TearDown waits on.
        const auto add = [&](const QByteArray& method, const QString& path, HttpHandler handler) {
            router->add(method, path, [this, handler = std::move(handler)](HttpRequest& request) {
                return counted(handler, request, handling);
            });
        };
        add("GET", QStringLiteral("/who"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // Echoes the fingerprint of the certificate the client offered, so a test can see
            // which identity reached the server.
            co_return HttpResponse::text(200, certificateFingerprint(request.peerCertificate).toLatin1());
        });
        add("GET", QStringLiteral("/slow"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            co_await holdFor(request, 1500ms);
            co_return HttpResponse::text(200, "late");
        });
        // Answers "<bytes read> <first 16 bytes> <x-tag> <content-length>". The head is filled
        // across pieces, so their sizes do not matter: two pieces of 10 bytes give 10 and then 6
        // bytes of it. A request without x-tag leaves two spaces in a row.
        add("POST", QStringLiteral("/count"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            qint64 total = 0;
            QByteArray head;
            while (auto piece = co_await request.body->read()) {
                total += piece->size();
                if (head.size() < 16)
                    head += piece->left(16 - head.size());
            }
            co_return HttpResponse::text(200, QByteArray::number(total) + ' ' + head + ' ' +
                                                  request.header("x-tag") + ' ' +
                                                  request.header("content-length"));
        });
        // Refuses the body without reading it.
        add("POST", QStringLiteral("/refuse"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::text(413, "too large");
        });
        // Takes nothing of the body for a while.
        add("POST", QStringLiteral("/stall"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // Holds far longer than the 300 ms send bound and the 300 ms timers of the tests that
            // post here, so those end the request first.
            co_await holdFor(request, 5000ms);
            request.body->cancel();
            co_return HttpResponse::text(200, "late");
        });
        // Reads the whole body, then answers late.
        add("POST", QStringLiteral("/slow"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // The body must be taken in full first, so that the client's send phase is over and
            // only its wait for the reply can time out.
            while (co_await request.body->read()) {
            }
            co_await holdFor(request, 1500ms);
            co_return HttpResponse::text(200, "late");
        });
        server = bindHttpsServer(0, router,
                                 serverTlsConfiguration(serverIdentity->certificate, serverIdentity->key));
    }
    // The server goes first, so that a handler still holding a request hears that its client has gone;
    // the test ends once no handler runs, with nothing of its requests left suspended.
    void TearDown() override {
        // Handlers suspended in holdFor() wake when their client goes. Waiting before this reset
        // could last until their full hold time is over.
        server.reset();
        EXPECT_TRUE(handling.waitUntilNoneRuns()) << handling.count() << " handlers still run";
    }
    QUrl url(const char* path) const {
        return QUrl(
            QStringLiteral("https://127.0.0.1:%1%2").arg(server->port()).arg(QLatin1StringView(path)));
    }
    // The first three timeouts bound connecting, waiting for the reply and sending, in that order;
    // std::nullopt for the reply means no bound. The client works with the fixture's `pins`, so a
    // pin added after it was made still counts.
    PeerHttpClient client(PeerClientTimeouts timeouts = {2000ms, 2000ms, 2000ms, 15s, true}) {
        return PeerHttpClient(timeouts, pins, clientIdentity->certificate, clientIdentity->key);
    }

    static TestIdentity* serverIdentity;
    static TestIdentity* clientIdentity;
    std::unique_ptr<HttpsServer> server;
    // Handlers of the server's routes that run now.
    RunningHandlers handling;
    PeerCertificatePins pins;
};

TestIdentity* PeerClientTest::serverIdentity = nullptr;
TestIdentity* PeerClientTest::clientIdentity = nullptr;

TEST_F(PeerClientTest, OffersOurCertificateAndHonoursPinsAlsoOnKeptConnections) {
    PeerHttpClient peer = client();
    Outcome first = perform([&] { return peer.send("GET", url("/who")); });
    ASSERT_TRUE(first.reply);
    // The reply names the client's certificate, which shows it was offered in the handshake, while
    // the pins noted the server's.
    EXPECT_EQ(first.reply->body, clientIdentity->fingerprint.toLatin1());
    EXPECT_EQ(pins.seenFingerprint(QStringLiteral("127.0.0.1"), server->port()), serverIdentity->fingerprint);

    pins.addFingerprintPin(serverIdentity->fingerprint.toUpper(), QStringLiteral("127.0.0.1"),
                           server->port());
    EXPECT_TRUE(perform([&] { return peer.send("GET", url("/who")); }).reply) << "pinned in upper case";

    // Another identity pinned while a connection is kept alive: it must not carry the next request.
    PeerCertificatePins strictPins;
    // Has pins of its own, so that pinning a wrong certificate here does not touch the fixture's.
    PeerHttpClient strict({2000ms, 2000ms, 2000ms, 15s, true}, strictPins, clientIdentity->certificate,
                          clientIdentity->key);
    EXPECT_TRUE(perform([&] { return strict.send("GET", url("/who")); }).reply);
    // Two connections for three requests: both of `peer` went over one, and `strict` has the
    // other. This shows that connections are kept, without which the next check would prove
    // nothing.
    EXPECT_EQ(server->connectionCount(), 2);
    // The client's own fingerprint serves as one the server never presents. The hold lasts to the
    // end of the test, so the pin cannot expire before the request.
    auto hold = strictPins.holdFingerprintPin(clientIdentity->fingerprint, QStringLiteral("127.0.0.1"),
                                              server->port());
    EXPECT_EQ(perform([&] { return strict.send("GET", url("/who")); }).failure,
              PeerRequestError::Kind::untrusted);
}

TEST_F(PeerClientTest, EachPhaseHasItsOwnBoundAndCancellingStops) {
    // Only the reply bound is short: /slow answers after 1500 ms, so 300 ms runs out first and the
    // other phases have 2 s.
    PeerHttpClient quick = client({2000ms, 300ms, 2000ms, 15s, true});
    Outcome late = perform([&] { return quick.send("GET", url("/slow")); });
    EXPECT_EQ(late.failure, PeerRequestError::Kind::receiveTimeout);

    // A listener that never starts TLS: the connection stands, the handshake never ends.
    QTcpServer silent;
    // The system completes TCP connections to a listening socket even if nobody accepts them, so
    // what remains open is the handshake, and the connect bound covers it.
    silent.listen(QHostAddress::LocalHost, 0);
    PeerHttpClient handshake = client({300ms, 2000ms, 2000ms, 15s, true});
    const QUrl silentUrl(QStringLiteral("https://127.0.0.1:%1/who").arg(silent.serverPort()));
    EXPECT_EQ(perform([&] { return handshake.send("GET", silentUrl); }).failure,
              PeerRequestError::Kind::connectTimeout);

    // Without a reply bound only the token can end the request before /slow answers at 1500 ms; it
    // fires at 200 ms.
    PeerHttpClient patient = client({2000ms, std::nullopt, 2000ms, 15s, true});
    CancelToken cancel;
    QTimer::singleShot(200, &cancel, &CancelToken::cancel);
    EXPECT_EQ(perform([&] { return patient.send("GET", url("/slow"), {}, {}, &cancel); }).failure,
              PeerRequestError::Kind::cancelled);

    // Listening and closing again yields a port with nobody behind it, so connecting is refused at
    // once instead of timing out.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl refusedUrl(QStringLiteral("https://127.0.0.1:%1/who").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(perform([&] { return patient.send("GET", refusedUrl); }).failure,
              PeerRequestError::Kind::connectionFailed);

    // Reuses the client after a cancelled and a refused request, to show that neither spoils it.
    // The 3 << 20 bytes are 3,145,728, and no x-tag is sent, hence the two spaces before the
    // length.
    Outcome upload =
        perform([&] { return patient.send("POST", url("/count"), {}, QByteArray(3 << 20, 'x')); });
    ASSERT_TRUE(upload.reply);
    EXPECT_EQ(upload.reply->body,
              QByteArray::number(3 << 20) + " xxxxxxxxxxxxxxxx  " + QByteArray::number(3 << 20));
}

// Lets everything a finished request left behind run or be deleted: posted calls, deferred deletes and
// timers that were due.
void drainEventLoop() {
    // One round is not enough, as a handler may post further events. Deferred deletes are sent
    // explicitly because processEvents does not handle them; 50 is the limit in milliseconds for
    // each round.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// A body streamed from a device: it arrives whole and in order, from where the device stands, with the
// caller's headers and the device's length; progress counts up to the whole.
TEST_F(PeerClientTest, AStreamedBodyArrivesWholeWithItsProgress) {
    QByteArray data(5 << 20, Qt::Uninitialized);
    // The alphabet repeats every 26 bytes, so the first bytes of the reply tell at which offset
    // the body began.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Starting at byte 3, the body is 5,242,880 - 3 = 5,242,877 bytes long and begins with d; its
    // first 16 letters run to s.
    ASSERT_TRUE(device.seek(3));
    PeerHttpClient peer = client({10s, 10s, 10s, 15s, true});
    QList<qint64> progress;
    qint64 announced = 0;
    // A stale length given by the caller does not replace the device's.
    const QList<QPair<QByteArray, QByteArray>> headers{{"x-tag", "tagged"}, {"Content-Length", "7"}};
    const Outcome outcome = perform([&] {
        return peer.sendStream("POST", url("/count"), headers, &device, nullptr,
                               [&](qint64 sent, qint64 total) {
                                   progress.append(sent);
                                   announced = total;
                               });
    });
    ASSERT_TRUE(outcome.reply) << int(outcome.failure.value_or(PeerRequestError::Kind::cancelled));
    // The length is expected twice in the reply: as the bytes the handler counted and as the
    // content-length header, where the caller's 7 must not appear.
    const QByteArray length = QByteArray::number(data.size() - 3);
    EXPECT_EQ(outcome.reply->status, 200);
    EXPECT_EQ(outcome.reply->body, length + " defghijklmnopqrs tagged " + length);
    EXPECT_TRUE(std::find_if(outcome.reply->headers.begin(), outcome.reply->headers.end(),
                             [](const auto& header) { return header.first == "content-type"; }) !=
                outcome.reply->headers.end());
    EXPECT_EQ(announced, data.size() - 3);
    ASSERT_FALSE(progress.isEmpty());
    // Repeated values are allowed, falling ones are not. The list must be known to hold something
    // before last() is read.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), data.size() - 3);
}

// How a streamed request ends when it cannot go through: a refusal before the body has gone is the
// reply; each phase has its bound; pins, a cancel and a client gone mid-flight stop it.
TEST_F(PeerClientTest, AStreamedRequestEndsByItsPhaseBoundsPinsAndCancel) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl silentUrl(QStringLiteral("https://127.0.0.1:%1/count").arg(silent.serverPort()));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refusedUrl(QStringLiteral("https://127.0.0.1:%1/count").arg(closed.serverPort()));
    closed.close();
    enum class Stop { none, pinOther, cancel, dropClient };
    // Each case sets either `status` or `failure`, and both are compared, so a reply where a
    // failure is due fails the test too.
    struct Case {
        const char* name;
        QUrl url;
        PeerClientTimeouts timeouts;
        Stop stop;
        std::optional<int> status;
        std::optional<PeerRequestError::Kind> failure;
    };
    // Bounds long enough not to fire in the cases that use them, so the stop under test is what
    // ends the request. The timeout cases shorten just one phase to 300 ms.
    const PeerClientTimeouts patient{5s, 5s, 5s, 15s, true};
    const Case cases[] = {
        {"refused before the body went", url("/refuse"), patient, Stop::none, 413, std::nullopt},
        {"silent listener",
         silentUrl,
         {300ms, 5s, 5s, 15s, true},
         Stop::none,
         {},
         PeerRequestError::Kind::connectTimeout},
        {"nobody listening", refusedUrl, patient, Stop::none, {}, PeerRequestError::Kind::connectionFailed},
        {"body not taken",
         url("/stall"),
         {5s, 5s, 300ms, 15s, true},
         Stop::none,
         {},
         PeerRequestError::Kind::sendTimeout},
        {"reply late",
         url("/slow"),
         {5s, 300ms, 5s, 15s, true},
         Stop::none,
         {},
         PeerRequestError::Kind::receiveTimeout},
        {"another certificate pinned",
         url("/count"),
         patient,
         Stop::pinOther,
         {},
         PeerRequestError::Kind::untrusted},
        {"cancelled", url("/stall"), patient, Stop::cancel, {}, PeerRequestError::Kind::cancelled},
        {"client gone", url("/stall"), patient, Stop::dropClient, {}, PeerRequestError::Kind::cancelled},
    };
    // Far more than the socket buffers on both sides hold.
    QByteArray data(64 << 20, 'z');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case starts at position 0, whatever an earlier, broken-off request
        // had read of the shared data.
        QBuffer device(&data);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // Fresh pins for each case keep the wrong pin of one case from refusing the server in the
        // next.
        PeerCertificatePins ownPins;
        if (c.stop == Stop::pinOther)
            ownPins.addFingerprintPin(clientIdentity->fingerprint, QStringLiteral("127.0.0.1"),
                                      server->port());
        // Held by pointer so that a timer can destroy the client while its request still runs.
        auto peer = std::make_unique<PeerHttpClient>(c.timeouts, ownPins, clientIdentity->certificate,
                                                     clientIdentity->key);
        CancelToken cancel;
        if (c.stop == Stop::cancel)
            QTimer::singleShot(300, &cancel, &CancelToken::cancel);
        // The timer resets the pointer by reference while perform() is still waiting: /stall holds
        // the body back for 5 s, so 300 ms falls in mid-flight. The request must then end as
        // cancelled without anyone using the token.
        if (c.stop == Stop::dropClient)
            QTimer::singleShot(300, [&peer] { peer.reset(); });
        const Outcome outcome =
            perform([&] { return peer->sendStream("POST", c.url, {}, &device, &cancel); });
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.reply ? std::optional(outcome.reply->status) : std::nullopt, c.status);
        // The client goes before the loop is drained, so a timer or posted call of its request
        // would run now, with the client gone. After the case that already dropped it, this reset
        // does nothing.
        peer.reset();
        drainEventLoop();
    }
}

// A request whose client lives in the caller's coroutine and goes with it as soon as the request
// failed, as the single-instance probe does: a listener that never speaks TLS (connect bound), a
// server with another certificate than the pinned one, and a request cancelled mid-flight.
TEST_F(PeerClientTest, AClientGoneRightAfterItsFailedRequestLeavesNothingBehind) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl silentUrl(QStringLiteral("https://127.0.0.1:%1/who").arg(silent.serverPort()));
    struct Case {
        const char* name;
        QUrl url;
        std::chrono::milliseconds connect;
        bool pinOtherCertificate;
        bool cancelMidFlight;
        PeerRequestError::Kind expected;
    };
    const Case cases[] = {
        {"silent listener", silentUrl, 200ms, false, false, PeerRequestError::Kind::connectTimeout},
        {"another certificate", url("/who"), 10s, true, false, PeerRequestError::Kind::untrusted},
        {"cancelled while waiting", url("/slow"), 10s, false, true, PeerRequestError::Kind::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A coroutine that captures by reference, so the lambda is kept in a variable that
        // outlives the awaited task.
        const auto request = [&]() -> QCoro::Task<std::optional<PeerRequestError::Kind>> {
            // The pins come before the client and the token after it. Locals are destroyed in
            // reverse, so the token goes first, then the client, then the pins it was given.
            PeerCertificatePins ownPins;
            if (c.pinOtherCertificate)
                ownPins.addFingerprintPin(clientIdentity->fingerprint, QStringLiteral("127.0.0.1"),
                                          server->port());
            // No reply bound, so the cancelled case can end only through its token before the late
            // answer comes.
            PeerHttpClient local({c.connect, std::nullopt, 10s, 15s, true}, ownPins,
                                 clientIdentity->certificate, clientIdentity->key);
            CancelToken cancel;
            if (c.cancelMidFlight)
                QTimer::singleShot(300, &cancel, &CancelToken::cancel);
            try {
                const QList<QPair<QByteArray, QByteArray>> noHeaders;
                co_await local.send("GET", c.url, noHeaders, QByteArray(), &cancel);
            } catch (const PeerRequestError& error) {
                // Returning from the handler destroys the client right after the error was thrown,
                // with no turn of the event loop in between. That is the moment under test.
                co_return error.kind();
            }
            // A request that succeeds yields no kind, which equals none of the expected ones.
            co_return std::nullopt;
        };
        EXPECT_EQ(awaitTask(request()), c.expected);
        drainEventLoop();
    }
}

// The client destroyed while its request runs: the request ends cancelled, nothing of it fires later.
TEST_F(PeerClientTest, AClientDestroyedMidFlightEndsItsRequestCancelled) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QUrl silentUrl(QStringLiteral("https://127.0.0.1:%1/who").arg(silent.serverPort()));
    // The two targets catch the client in different phases: during the handshake with the silent
    // listener, and while waiting for the reply of /slow.
    for (const QUrl& target : {silentUrl, url("/slow")}) {
        SCOPED_TRACE(target.toString().toStdString());
        auto peer = std::make_unique<PeerHttpClient>(PeerClientTimeouts{5s, std::nullopt, 5s, 15s, true},
                                                     pins, clientIdentity->certificate, clientIdentity->key);
        std::optional<PeerRequestError::Kind> failure;
        bool ended = false;
        // Everything is passed as an argument because this lambda is a temporary: it is gone at
        // the end of the statement, while the coroutine runs on. `failure` and `ended` are
        // references to locals that last until it has ended.
        auto running = [](PeerHttpClient& client, QUrl target, std::optional<PeerRequestError::Kind>& failure,
                          bool& ended) -> QCoro::Task<void> {
            try {
                co_await client.send("GET", target);
            } catch (const PeerRequestError& error) {
                failure = error.kind();
            }
            ended = true;
        }(*peer, target, failure, ended);
        // Mid-flight: the connection stands (and for the server, the request waits for its reply).
        QCoro::waitFor(QCoro::sleepFor(300ms));
        // Guards the point of the test: neither the 5 s connect bound nor the 1500 ms reply may
        // have ended the request within the 300 ms.
        ASSERT_FALSE(ended);
        peer.reset();
        // The coroutine may resume only from the event loop after the reset, so its end is waited
        // for rather than expected at once.
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        EXPECT_EQ(failure, PeerRequestError::Kind::cancelled);
        drainEventLoop();
    }
}

} // namespace
