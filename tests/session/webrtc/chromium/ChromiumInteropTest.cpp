// Interop with a real browser: Chromium, headless, receives the synthetic camera from our send-only peer
// connection. Either we make the offer and the browser answers, or the browser makes a receive-only
// offer and we answer (as a session's host does); a small page served by the test runs the browser's
// side, trades descriptions and candidates with the test over HTTP and reports its own statistics
// (frames decoded, size and codec). The checks run inside a namespace of their own with a veth pair
// (BrowserNamespace.h): root only, skipped otherwise.
#include "session/media/MediaDevices.h"
#include "session/webrtc/PeerConnection.h"
#include "session/webrtc/chromium/BrowserNamespace.h"
#include "session/webrtc/chromium/BrowserSignalling.h"
#include "session/webrtc/chromium/HeadlessChromium.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <iostream>

namespace {

enum class Offerer { us, browser };

// Streams the synthetic camera to the browser with `codec` and checks that the browser decodes it.
void streamToBrowser(PreviewCodec codec, Offerer offerer) {
    constexpr int kFramesWanted = 60;
    QElapsedTimer clock;
    clock.start();
    // One limit for the whole exchange, so that a slow start leaves less for the rest but never more.
    const QDeadlineTimer deadline(50000);
    const auto left = [&deadline] { return int(deadline.remainingTime()); };
    BrowserSignalling signalling;
    ASSERT_TRUE(signalling.listen()) << "no page or no " << browserNamespaceAddress << " in this namespace";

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
    HeadlessChromium browser(signalling.pageUrl(
        QStringLiteral("codec=%1&offerer=%2").arg(codecName, offerer == Offerer::us ? u"us" : u"browser")));
    ASSERT_TRUE(browser.started()) << "Chromium did not start";
    ASSERT_TRUE(waitUntil(
        [&] {
            return !signalling.capabilities.isEmpty() || !signalling.errors.isEmpty() || !browser.running();
        },
        left()))
        << signalling.describe(browser.logTail()).toStdString();
    ASSERT_FALSE(signalling.capabilities.isEmpty()) << signalling.describe(browser.logTail()).toStdString();
    const qint64 pageReadyMs = clock.elapsed();
    if (!signalling.canReceive(codec))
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
            << signalling.describe(browser.logTail()).toStdString();
        ASSERT_TRUE(signalling.errors.isEmpty()) << signalling.describe(browser.logTail()).toStdString();
        EXPECT_TRUE(signalling.answer.contains(u"a=recvonly")) << signalling.answer.toStdString();
        awaitTask(sender.setRemoteDescription(QStringLiteral("answer"), signalling.answer));
    } else {
        // The browser's receive-only offer, answered send-only with the payload type it chose.
        ASSERT_TRUE(
            waitUntil([&] { return !signalling.offer.isEmpty() || !signalling.errors.isEmpty(); }, left()))
            << signalling.describe(browser.logTail()).toStdString();
        ASSERT_TRUE(signalling.errors.isEmpty()) << signalling.describe(browser.logTail()).toStdString();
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
    ASSERT_TRUE(flowing && decoded() >= kFramesWanted)
        << signalling.describe(browser.logTail()).toStdString();
    EXPECT_TRUE(signalling.errors.isEmpty()) << signalling.describe(browser.logTail()).toStdString();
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

} // namespace

TEST(ChromiumInterop, BrowserDecodesOurH264Offer) {
    if (inBrowserNamespace())
        GTEST_SKIP() << "inner run";
    runInBrowserNamespace(QStringLiteral("ChromiumInteropInNamespace.H264OurOffer"), 75000);
}

TEST(ChromiumInterop, BrowserDecodesOurVp8Offer) {
    if (inBrowserNamespace())
        GTEST_SKIP() << "inner run";
    runInBrowserNamespace(QStringLiteral("ChromiumInteropInNamespace.Vp8OurOffer"), 75000);
}

TEST(ChromiumInterop, BrowserOffersH264AndDecodesOurAnswer) {
    if (inBrowserNamespace())
        GTEST_SKIP() << "inner run";
    runInBrowserNamespace(QStringLiteral("ChromiumInteropInNamespace.H264BrowserOffer"), 75000);
}

TEST(ChromiumInterop, BrowserOffersVp8AndDecodesOurAnswer) {
    if (inBrowserNamespace())
        GTEST_SKIP() << "inner run";
    runInBrowserNamespace(QStringLiteral("ChromiumInteropInNamespace.Vp8BrowserOffer"), 75000);
}

// The inner runs, in the namespace of the outer test.
class ChromiumInteropInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inBrowserNamespace())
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
