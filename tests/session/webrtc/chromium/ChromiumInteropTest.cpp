// Interop with a real browser: Chromium, headless, receives the synthetic camera from our send-only peer
// connection. Either we make the offer and the browser answers, or the browser makes a receive-only
// offer and we answer (as a session's host does); a small page served by the test runs the browser's
// side, trades descriptions and candidates with the test over HTTP and reports its own statistics
// (frames decoded, size and codec).
//
// Chromium gathers no candidates on loopback, so the outer test runs the checks again inside a network
// and process namespace of their own (unshare) with a veth pair, 10.78.0.1/24 on one end: the browser and
// the test talk only there, nothing leaves the machine, and when the inner run ends for any reason the
// kernel removes the namespace and ends every process left in it. Needs root; skipped otherwise.
#include "session/media/MediaDevices.h"
#include "session/webrtc/PeerConnection.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr char kNamespaceMarker[] = "VISTARO_CHROMIUM_NAMESPACE";
constexpr char kAddress[] = "10.78.0.1";

bool inNamespace() {
    return qEnvironmentVariableIsSet(kNamespaceMarker);
}

// What the page and the test exchange, and the HTTP server that carries it: one request per connection.
class Signalling : public QObject {
public:
    Signalling() {
        page_ = [] {
            QFile file(sourcePath(QStringLiteral("tests/session/webrtc/chromium/receiver.html")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return !page_.isEmpty() && server_.listen(QHostAddress(QString::fromLatin1(kAddress))); }
    QString pageUrl(const QString& query) const {
        return QStringLiteral("http://%1:%2/receiver.html?%3")
            .arg(QString::fromLatin1(kAddress))
            .arg(server_.serverPort())
            .arg(query);
    }

    QJsonArray capabilities;
    // The descriptions, whichever side makes them.
    QString offer;
    QString answer;
    QList<QJsonObject> browserCandidates;
    QJsonArray ourCandidates;
    QJsonObject stats;
    QStringList errors;

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> request = lines.front().trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        pending_.remove(socket);
        if (request.size() < 2) {
            respond(socket, 400, {});
            return;
        }
        route(socket, request[0], QUrl(QString::fromLatin1(request[1])),
              QJsonDocument::fromJson(body).object());
    }

    void route(QTcpSocket* socket, const QByteArray& method, const QUrl& url, const QJsonObject& body) {
        const QString path = url.path();
        if (method == "GET" && path == u"/receiver.html")
            return respond(socket, 200, page_, "text/html; charset=utf-8");
        if (method == "GET" && (path == u"/offer" || path == u"/answer")) {
            const QString& description = path == u"/offer" ? offer : answer;
            if (description.isEmpty())
                return respond(socket, 204, {});
            return respondJson(socket, {{QStringLiteral("sdp"), description}});
        }
        if (method == "GET" && path == u"/candidates") {
            const int from = QUrlQuery(url).queryItemValue(QStringLiteral("from")).toInt();
            QJsonArray news;
            for (qsizetype i = from; i < ourCandidates.size(); ++i)
                news.append(ourCandidates.at(i));
            return respondJson(socket, {{QStringLiteral("candidates"), news}});
        }
        if (method == "POST") {
            if (path == u"/capabilities")
                capabilities = body.value(QStringLiteral("codecs")).toArray();
            else if (path == u"/offer")
                offer = body.value(QStringLiteral("sdp")).toString();
            else if (path == u"/answer")
                answer = body.value(QStringLiteral("sdp")).toString();
            else if (path == u"/candidate")
                browserCandidates.append(body);
            else if (path == u"/stats")
                stats = body;
            else if (path == u"/error")
                errors.append(body.value(QStringLiteral("message")).toString());
            else
                return respond(socket, 404, {});
            return respond(socket, 204, {});
        }
        respond(socket, 404, {});
    }

    static void respondJson(QTcpSocket* socket, const QJsonObject& object) {
        respond(socket, 200, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    }

    static void respond(QTcpSocket* socket, int status, const QByteArray& body,
                        const QByteArray& type = "text/plain") {
        const QByteArray reason = status == 200 ? "OK" : status == 204 ? "No Content" : "Error";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        if (status != 204)
            head +=
                "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
        socket->write(head + (status == 204 ? QByteArray() : body));
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray page_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Headless Chromium in a process group of its own, ended with all its helpers on every way out.
class Browser {
public:
    explicit Browser(const QString& url) {
        const QStringList arguments{
            QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"), // we run as root; the namespaces keep it apart instead
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--user-data-dir=") + profile_.path(),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--autoplay-policy=no-user-gesture-required"),
            // Plain IP candidates instead of <uuid>.local names that webrtcbin cannot resolve.
            QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
            QStringLiteral("--enable-logging=stderr"),
            url,
        };
        // The crash reporter writes under the home folder whatever the profile: keep it in the profile.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), profile_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile_.filePath(QStringLiteral("cache")));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(profile_.filePath(QStringLiteral("browser.log")));
        process_.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        process_.start(QStandardPaths::findExecutable(QStringLiteral("chromium")), arguments);
    }
    ~Browser() {
        if (process_.processId() > 0)
            ::kill(-pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    bool started() { return process_.waitForStarted(10000); }
    bool running() const { return process_.state() == QProcess::Running; }
    // The last lines the browser wrote, for a failure message.
    QString logTail() const {
        QFile file(profile_.filePath(QStringLiteral("browser.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll().right(4000));
    }

private:
    QTemporaryDir profile_;
    QProcess process_;
};

bool canReceive(const QJsonArray& codecs, PreviewCodec codec) {
    for (const QJsonValue& value : codecs) {
        const QJsonObject entry = value.toObject();
        const QString mime = entry.value(QStringLiteral("mimeType")).toString();
        const QString fmtp = entry.value(QStringLiteral("sdpFmtpLine")).toString();
        if (codec == PreviewCodec::vp8 && mime.compare(u"video/VP8", Qt::CaseInsensitive) == 0)
            return true;
        if (codec == PreviewCodec::h264 && mime.compare(u"video/H264", Qt::CaseInsensitive) == 0 &&
            fmtp.contains(u"packetization-mode=1") && fmtp.contains(u"profile-level-id=42e01f"))
            return true;
    }
    return false;
}

QString describe(const Signalling& signalling, const Browser& browser) {
    return QStringLiteral("stats %1\nerrors %2\noffer %3\nanswer %4\nbrowser log:\n%5")
        .arg(QString::fromUtf8(QJsonDocument(signalling.stats).toJson(QJsonDocument::Compact)),
             signalling.errors.join(u'\n'), signalling.offer, signalling.answer, browser.logTail());
}

enum class Offerer { us, browser };

// Streams the synthetic camera to the browser with `codec` and checks that the browser decodes it.
void streamToBrowser(PreviewCodec codec, Offerer offerer) {
    constexpr int kFramesWanted = 60;
    QElapsedTimer clock;
    clock.start();
    // One limit for the whole exchange, so that a slow start leaves less for the rest but never more.
    const QDeadlineTimer deadline(50000);
    const auto left = [&deadline] { return int(deadline.remainingTime()); };
    Signalling signalling;
    ASSERT_TRUE(signalling.listen()) << "no page or no " << kAddress << " in this namespace";

    MediaDevices::setSyntheticCameraCount(1);
    auto stream = awaitTask(MediaDevices::getUserMedia({QStringLiteral("synthetic-1"), 1280, 720, 30, true}));
    const std::shared_ptr<CameraTrack> track = stream->videoTracks().front();
    PeerConnection sender;
    QObject::connect(
        &sender, &PeerConnection::iceCandidate, [&signalling](int mline, const QString& candidate) {
            signalling.ourCandidates.append(QJsonObject{{QStringLiteral("candidate"), candidate},
                                                        {QStringLiteral("sdpMLineIndex"), mline}});
        });

    const QString codecName = codec == PreviewCodec::h264 ? QStringLiteral("h264") : QStringLiteral("vp8");
    Browser browser(signalling.pageUrl(
        QStringLiteral("codec=%1&offerer=%2").arg(codecName, offerer == Offerer::us ? u"us" : u"browser")));
    ASSERT_TRUE(browser.started()) << "Chromium did not start";
    ASSERT_TRUE(waitUntil(
        [&] {
            return !signalling.capabilities.isEmpty() || !signalling.errors.isEmpty() || !browser.running();
        },
        left()))
        << describe(signalling, browser).toStdString();
    ASSERT_FALSE(signalling.capabilities.isEmpty()) << describe(signalling, browser).toStdString();
    const qint64 pageReadyMs = clock.elapsed();
    if (!canReceive(signalling.capabilities, codec))
        GTEST_SKIP() << "this Chromium cannot receive the codec: "
                     << QJsonDocument(signalling.capabilities).toJson().toStdString();

    if (offerer == Offerer::us) {
        // Our send-only offer: the encoder's caps decide what is offered, so it waits for the first frame.
        constexpr int kPayloadType = 96;
        sender.addSendTrack(track, codec, kPayloadType);
        sender.setSenderParameters({2'500'000, 30});
        ASSERT_TRUE(waitUntil([&] { return sender.framesEncoded() > 0; }, left()));
        const QString offer = awaitTask(sender.createOffer());
        EXPECT_TRUE(offer.contains(u"a=sendonly")) << offer.toStdString();
        awaitTask(sender.setLocalDescription(QStringLiteral("offer"), offer));
        signalling.offer = offer;
        ASSERT_TRUE(
            waitUntil([&] { return !signalling.answer.isEmpty() || !signalling.errors.isEmpty(); }, left()))
            << describe(signalling, browser).toStdString();
        ASSERT_TRUE(signalling.errors.isEmpty()) << describe(signalling, browser).toStdString();
        EXPECT_TRUE(signalling.answer.contains(u"a=recvonly")) << signalling.answer.toStdString();
        awaitTask(sender.setRemoteDescription(QStringLiteral("answer"), signalling.answer));
    } else {
        // The browser's receive-only offer, answered send-only with the payload type it chose.
        ASSERT_TRUE(
            waitUntil([&] { return !signalling.offer.isEmpty() || !signalling.errors.isEmpty(); }, left()))
            << describe(signalling, browser).toStdString();
        ASSERT_TRUE(signalling.errors.isEmpty()) << describe(signalling, browser).toStdString();
        EXPECT_TRUE(signalling.offer.contains(u"a=recvonly")) << signalling.offer.toStdString();
        awaitTask(sender.setRemoteDescription(QStringLiteral("offer"), signalling.offer));
        const std::optional<int> payload = PeerConnection::payloadTypeFor(signalling.offer, codec);
        ASSERT_TRUE(payload) << signalling.offer.toStdString();
        sender.addSendTrack(
            track, codec, *payload,
            PeerConnection::profileLevelIdFor(signalling.offer, *payload).value_or(QStringLiteral("42e01f")));
        sender.setSenderParameters({2'500'000, 30});
        const QString answer = awaitTask(sender.createAnswer());
        EXPECT_TRUE(answer.contains(u"a=sendonly")) << answer.toStdString();
        awaitTask(sender.setLocalDescription(QStringLiteral("answer"), answer));
        signalling.answer = answer;
    }
    const qint64 answeredMs = clock.elapsed();

    qsizetype added = 0;
    const auto decoded = [&] { return signalling.stats.value(QStringLiteral("framesDecoded")).toInteger(); };
    const bool flowing = waitUntil(
        [&] {
            for (; added < signalling.browserCandidates.size(); ++added) {
                const QJsonObject& candidate = signalling.browserCandidates.at(added);
                sender.addIceCandidate(candidate.value(QStringLiteral("sdpMLineIndex")).toInt(),
                                       candidate.value(QStringLiteral("candidate")).toString());
            }
            return decoded() >= kFramesWanted || !signalling.errors.isEmpty() || !browser.running();
        },
        left());
    ASSERT_TRUE(flowing && decoded() >= kFramesWanted) << describe(signalling, browser).toStdString();
    EXPECT_TRUE(signalling.errors.isEmpty()) << describe(signalling, browser).toStdString();
    EXPECT_EQ(signalling.stats.value(QStringLiteral("mimeType")).toString(),
              codec == PreviewCodec::h264 ? QStringLiteral("video/H264") : QStringLiteral("video/VP8"));
    EXPECT_EQ(signalling.stats.value(QStringLiteral("frameWidth")).toInt(), 1280);
    EXPECT_EQ(signalling.stats.value(QStringLiteral("frameHeight")).toInt(), 720);
    EXPECT_EQ(signalling.stats.value(QStringLiteral("connectionState")).toString(),
              QStringLiteral("connected"));
    EXPECT_EQ(sender.connectionState(), QStringLiteral("connected"));
    std::cout << (offerer == Offerer::us ? "our offer: " : "browser's offer: ") << "browser decoded "
              << decoded() << " frames as "
              << signalling.stats.value(QStringLiteral("mimeType")).toString().toStdString()
              << ": page ready after " << pageReadyMs << " ms, answer after " << answeredMs
              << " ms, frames after " << clock.elapsed() << " ms" << std::endl;
    sender.close();
    stream->dispose();
}

// The outer run: the same program again, filtered to one inner test, in new network, mount and process
// namespaces with the veth pair; passes when the inner test passed, skips when it skipped.
void runInNamespace(const QString& innerTest) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "Chromium is not installed (scripts/deps installs it)";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "unshare or ip is missing";

    const QString network =
        QStringLiteral(
            "ip link set lo up && ip link add vistaro0 type veth peer name vistaro1 && "
            "ip addr add %1/24 dev vistaro0 && ip link set vistaro1 up && ip link set vistaro0 up && "
            "ip route add default dev vistaro0 && exec \"$@\"")
            .arg(QString::fromLatin1(kAddress));
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kNamespaceMarker), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // Should this run be ended, unshare goes with it and, by --kill-child, the inner program too; as the
    // first process of its process namespace it takes everything it started along.
    inner.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    inner.start(unshare,
                {QStringLiteral("--net"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                 QStringLiteral("--kill-child"), QStringLiteral("--mount-proc"), QStringLiteral("--"),
                 QStringLiteral("sh"), QStringLiteral("-c"), network, QStringLiteral("sh"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + innerTest});
    if (!inner.waitForFinished(75000))
        inner.kill();
    inner.waitForFinished();
    const std::string output = inner.readAll().toStdString();
    ASSERT_EQ(inner.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(inner.exitCode(), 0) << output;
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    std::cout << output;
}

} // namespace

TEST(ChromiumInterop, BrowserDecodesOurH264Offer) {
    if (inNamespace())
        GTEST_SKIP() << "inner run";
    runInNamespace(QStringLiteral("ChromiumInteropInNamespace.H264OurOffer"));
}

TEST(ChromiumInterop, BrowserDecodesOurVp8Offer) {
    if (inNamespace())
        GTEST_SKIP() << "inner run";
    runInNamespace(QStringLiteral("ChromiumInteropInNamespace.Vp8OurOffer"));
}

TEST(ChromiumInterop, BrowserOffersH264AndDecodesOurAnswer) {
    if (inNamespace())
        GTEST_SKIP() << "inner run";
    runInNamespace(QStringLiteral("ChromiumInteropInNamespace.H264BrowserOffer"));
}

TEST(ChromiumInterop, BrowserOffersVp8AndDecodesOurAnswer) {
    if (inNamespace())
        GTEST_SKIP() << "inner run";
    runInNamespace(QStringLiteral("ChromiumInteropInNamespace.Vp8BrowserOffer"));
}

// The inner runs, in the namespace of the outer test.
class ChromiumInteropInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inNamespace())
            GTEST_SKIP() << "runs inside the namespace of the outer test";
    }
};

TEST_F(ChromiumInteropInNamespace, H264OurOffer) {
    streamToBrowser(PreviewCodec::h264, Offerer::us);
}

TEST_F(ChromiumInteropInNamespace, Vp8OurOffer) {
    streamToBrowser(PreviewCodec::vp8, Offerer::us);
}

TEST_F(ChromiumInteropInNamespace, H264BrowserOffer) {
    streamToBrowser(PreviewCodec::h264, Offerer::browser);
}

TEST_F(ChromiumInteropInNamespace, Vp8BrowserOffer) {
    streamToBrowser(PreviewCodec::vp8, Offerer::browser);
}
