/*
 * Checks which cipher suites the HTTPS server accepts by running the openssl command line client
 * against it, one process for each suite. The fixture makes one identity for the whole suite and
 * binds a new server for each test; handshake() runs the client with options that fix the protocol
 * and the suite, and the tests judge its exit code and output. Server and test share a thread, so
 * nothing may block while a client runs.
 */
#include "NetTestSupport.h"
#include "net/http/Router.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The server on 127.0.0.1 as openssl s_client sees it, offering one suite at a time.
class TlsSuitesTest : public ::testing::Test {
protected:
    // Runs once before the first fixture is constructed, which the constructor relies on when it
    // dereferences `identity`.
    static void SetUpTestSuite() {
        identity = new TestIdentity(TestIdentity::make(QStringLiteral("server")));
    }
    static void TearDownTestSuite() { delete identity; }

    // Port 0 lets the system pick a free port. The router stays empty because these tests end at
    // the handshake and send no request.
    TlsSuitesTest()
        : server(bindHttpsServer(0, std::make_shared<Router>(),
                                 serverTlsConfiguration(identity->certificate, identity->key))) {}

    // While `finished` is false the other two fields prove nothing about the suite, so tests
    // assert it first.
    struct Handshake {
        bool finished = false;
        int exitCode = -1;
        QByteArray output;
    };

    // Runs s_client while this thread's event loop serves the handshake.
    Handshake handshake(const QStringList& options) {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("openssl"),
                     QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"),
                                 QStringLiteral("127.0.0.1:%1").arg(server->port())} +
                         options);
        // s_client stays connected as long as its input is open; the end of input makes it quit
        // after the handshake.
        client.closeWriteChannel();
        Handshake result;
        // QProcess::waitForFinished would block the thread the server answers on, and the
        // handshake would never complete.
        result.finished = waitUntil([&] { return client.state() == QProcess::NotRunning; }, 30000);
        result.exitCode = client.exitCode();
        result.output = client.readAll();
        return result;
    }

    static TestIdentity* identity;
    std::unique_ptr<HttpsServer> server;
};

TestIdentity* TlsSuitesTest::identity = nullptr;

TEST_F(TlsSuitesTest, Tls12TakesOnlyEcdheWithAnAuthenticatedCipher) {
    // A suite needs both properties: AES256-GCM-SHA384 has an authenticated cipher but no ECDHE,
    // and ECDHE-RSA-AES128-SHA has ECDHE but a CBC cipher with a separate MAC, so both are
    // refused.
    const struct {
        const char* suite;
        bool accepted;
    } cases[] = {
        {"AES128-SHA", false},
        {"AES256-GCM-SHA384", false},
        {"ECDHE-RSA-AES128-SHA", false},
        {"ECDHE-RSA-AES256-SHA384", false},
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-AES256-GCM-SHA384", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
    };
    for (const auto& c : cases) {
        const Handshake run =
            handshake({QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QString::fromLatin1(c.suite)});
        ASSERT_TRUE(run.finished) << c.suite;
        EXPECT_EQ(run.exitCode == 0, c.accepted) << c.suite << "\n" << run.output.constData();
        if (c.accepted) {
            // The exit code alone does not tell which suite was agreed on, so the name is looked
            // up in the client's report.
            EXPECT_TRUE(run.output.contains(QByteArray("Cipher is ") + c.suite)) << run.output.constData();
        }
    }
}

TEST_F(TlsSuitesTest, Tls13IsUnchanged) {
    for (const char* suite :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
        // openssl takes TLS 1.3 suites through -ciphersuites; -cipher governs TLS 1.2 and below.
        const Handshake run = handshake(
            {QStringLiteral("-tls1_3"), QStringLiteral("-ciphersuites"), QString::fromLatin1(suite)});
        ASSERT_TRUE(run.finished) << suite;
        EXPECT_EQ(run.exitCode, 0) << suite << "\n" << run.output.constData();
        EXPECT_TRUE(run.output.contains(QByteArray("Cipher is ") + suite)) << run.output.constData();
    }
}

} // namespace
