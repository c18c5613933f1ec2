/*
 * Starts the HTTPS API as a separate program and talks to it with the openssl and curl commands,
 * so certificates, status codes and bodies are judged from outside the process. The suite first
 * writes three identities to a shared temporary folder as PEM files, which both the server and
 * curl read. Each test then starts its own server on a free port, waits for its READY line and
 * builds its URLs from the port announced there. Requests go through a helper that runs a tool to
 * its end and splits its output into body and status.
 */
#include "NetTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString pairId = QStringLiteral("0123456789abcdef0123456789abcdef");

// What a tool printed and a number: the exit code when it comes from run(), but the HTTP status
// when it comes from curl().
struct ToolRun {
    QByteArray out;
    int code;
};

ToolRun run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // End of input makes openssl s_client finish after the handshake; with the channel open it
    // would wait for more to send.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.readAllStandardOutput(), process.exitCode()};
}

// The API in a process of its own, and the command-line tools against it.
class ServerProcessTest : public ::testing::Test {
protected:
    // The folder has to exist before save() writes into it.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        server = new TestIdentity(TestIdentity::make(QStringLiteral("server")));
        paired = new TestIdentity(TestIdentity::make(QStringLiteral("paired")));
        stranger = new TestIdentity(TestIdentity::make(QStringLiteral("stranger")));
        save(*server, "server");
        save(*paired, "paired");
        save(*stranger, "stranger");
    }
    static void TearDownTestSuite() {
        delete server;
        delete paired;
        delete stranger;
        delete dir;
    }
    // Both files are flushed and closed when the QFile objects go out of scope, so they are
    // complete before a server or curl opens them.
    static void save(const TestIdentity& identity, const char* name) {
        QFile cert(dir->filePath(QString::fromLatin1(name) + QStringLiteral(".crt")));
        cert.open(QIODevice::WriteOnly);
        cert.write(identity.certificate.toPem());
        QFile key(dir->filePath(QString::fromLatin1(name) + QStringLiteral(".key")));
        key.open(QIODevice::WriteOnly);
        key.write(identity.key.toPem());
    }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    void SetUp() override {
        const quint16 wanted = freePort();
        // Errors go to the test's own error output, which leaves standard output to the READY
        // line.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TEST_SERVER_PATH),
                      {QStringLiteral("--cert"), path("server.crt"), QStringLiteral("--key"),
                       path("server.key"), QStringLiteral("--port"), QString::number(wanted),
                       QStringLiteral("--paired"), pairId + u',' + paired->fingerprint});
        // A server that exits early also ends the wait, so the check below fails at once instead
        // of after 30 s.
        ASSERT_TRUE(waitUntil(
            [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 30000));
        const QByteArray line = process.readLine().trimmed();
        ASSERT_TRUE(line.startsWith("READY ")) << line.constData();
        // Skips the six characters of "READY ", so "READY 41000" gives 41000.
        port = line.mid(6).toInt();
        EXPECT_EQ(port, wanted);
    }
    void TearDown() override {
        process.terminate();
        process.waitForFinished(5000);
    }

    QString url(const char* rest) const {
        return QStringLiteral("https://127.0.0.1:%1/korvel/zentar/%2").arg(port).arg(QLatin1StringView(rest));
    }
    // Status and body of one curl request.
    ToolRun curl(QStringList arguments) {
        // -k accepts the self-signed certificate, and -sS hides the progress display but keeps
        // error messages.
        arguments.prepend(QStringLiteral("-ksS"));
        arguments.append({QStringLiteral("-w"), QStringLiteral("\n%{http_code}")});
        ToolRun result = run(QStringLiteral("curl"), arguments);
        // The status follows the last line break, so a body may hold line breaks itself. "Route
        // not found\n404" is cut at 15, giving the text before it and 404.
        const qsizetype cut = result.out.lastIndexOf('\n');
        return {result.out.left(cut), result.out.mid(cut + 1).toInt()};
    }

    static QTemporaryDir* dir;
    static TestIdentity* server;
    static TestIdentity* paired;
    static TestIdentity* stranger;
    // Each test gets a new fixture object and so a new server, which means no request counts carry
    // over between tests.
    QProcess process;
    int port = 0;
};

QTemporaryDir* ServerProcessTest::dir = nullptr;
TestIdentity* ServerProcessTest::server = nullptr;
TestIdentity* ServerProcessTest::paired = nullptr;
TestIdentity* ServerProcessTest::stranger = nullptr;

TEST_F(ServerProcessTest, OpensslAndCurlSeeOurSelfSignedCertificate) {
    ToolRun handshake = run(QStringLiteral("openssl"),
                            {QStringLiteral("s_client"), QStringLiteral("-connect"),
                             QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-showcerts")});
    // Picks the PEM blocks out of the surrounding text. With -showcerts the whole chain sent is
    // printed, so one block means a chain of one.
    const auto presented = QSslCertificate::fromData(handshake.out);
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(QString::fromLatin1(presented.first().digest(QCryptographicHash::Sha1).toHex()),
              server->fingerprint);
    EXPECT_TRUE(presented.first().isSelfSigned());

    ToolRun info = curl({url("info")});
    EXPECT_EQ(info.code, 200);
    EXPECT_EQ(
        info.out,
        QByteArray(R"({"alias":"Test Server","deviceModel":"Linux","deviceType":"windows","fingerprint":")") +
            server->fingerprint.toLatin1() + R"(","port":)" + QByteArray::number(port) +
            R"(,"version":"V10"})");

    ToolRun self = curl({url("info") + QStringLiteral("?deviceId=") + server->fingerprint});
    EXPECT_EQ(self.code, 412);
    EXPECT_EQ(self.out, R"({"message":"Self-discovered"})");

    ToolRun unknown = curl({url("nothing/here")});
    EXPECT_EQ(unknown.code, 404);
    EXPECT_EQ(unknown.out, "Route not found");
}

TEST_F(ServerProcessTest, SixtyFirstInfoRequestInAMinuteIsRefused) {
    // One curl run, one connection kept alive for all 61 requests.
    QStringList arguments;
    for (int i = 0; i < 61; ++i)
        arguments << url("info") << QStringLiteral("-o") << QStringLiteral("/dev/null");
    // Calls run() directly because curl() reads just one status, while here -w prints one after
    // each transfer.
    ToolRun all = run(QStringLiteral("curl"), QStringList{QStringLiteral("-ksS"), QStringLiteral("-w"),
                                                          QStringLiteral("%{http_code} ")} +
                                                  arguments);
    // Without trimming, the space after the last code would add an empty 62nd element.
    const QList<QByteArray> codes = all.out.trimmed().split(' ');
    ASSERT_EQ(codes.size(), 61);
    EXPECT_EQ(codes.count("200"), 60);
    EXPECT_EQ(codes.last(), "429");
}

TEST_F(ServerProcessTest, BodyOverTheLimitAndForeignCertificatesAreRefused) {
    QFile big(path("big.json"));
    big.open(QIODevice::WriteOnly);
    // One byte more than 64 KiB (65536).
    big.write(QByteArray(65537, 'x'));
    // Closing flushes the content, so curl sends all of it.
    big.close();
    ToolRun tooLarge =
        curl({QStringLiteral("--data-binary"), QStringLiteral("@") + path("big.json"), url("hello")});
    EXPECT_EQ(tooLarge.code, 413);
    EXPECT_EQ(tooLarge.out, R"({"message":"Request body too large"})");

    // All three cases send these same headers, so only the TLS client certificate can change the
    // answer. The upper-case fingerprint must still match in the accepted case.
    const QStringList proof{QStringLiteral("-H"), QStringLiteral("x-webcam-pair-id: ") + pairId,
                            QStringLiteral("-H"),
                            QStringLiteral("x-webcam-fingerprint: ") + paired->fingerprint.toUpper()};
    const struct {
        const char* name;
        const char* identity;
        int status;
    } cases[] = {{"no client certificate", nullptr, 401},
                 {"another client certificate", "stranger", 401},
                 {"the paired device's certificate", "paired", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = proof;
        if (c.identity)
            arguments << QStringLiteral("--cert") << path(c.identity) + QStringLiteral(".crt")
                      << QStringLiteral("--key") << path(c.identity) + QStringLiteral(".key");
        ToolRun reply = curl(arguments << url("webcam/preflight"));
        EXPECT_EQ(reply.code, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply.out, R"({"message":"unpaired-devices","code":"unpaired-devices"})");
        }
    }
}

} // namespace
