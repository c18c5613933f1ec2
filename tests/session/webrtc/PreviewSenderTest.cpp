/*
 * Checks how the preview's limits reach an encoder and how its progress is read back. The first
 * tests look at the parameters, the log and hand-made statistics without a peer. The later ones
 * negotiate a loopback preview, change limits on the running encoder and compare frame counts
 * before and after. Progress is measured against a baseline that the caller passes in, so each
 * count is read just before the wait that uses it.
 */
#include "session/webrtc/PreviewSender.h"

#include "CapturedLog.h"
#include "LoopbackPreview.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Reads the bitrate from the connection's statistics and not from its parameters, so it tells what
// the stream reports after a change. Gives no value when no outbound entry carries the figure,
// which makes a comparison with a number fail instead of passing on a zero.
std::optional<qint64> targetBitrate(PeerConnection& connection) {
    for (const RtcStatsEntry& entry : awaitTask(connection.getStats())) {
        if (entry.type == QStringLiteral("outbound-rtp") &&
            entry.values.contains(QStringLiteral("targetBitrate")))
            return entry.values.value(QStringLiteral("targetBitrate")).toLongLong();
    }
    return std::nullopt;
}

// 1280x720 is the largest size with the lower bitrate. Going over it in one direction is enough
// for 6,000,000 and for keeping the resolution: 722 rows at 1280 wide, or 1282 columns at 720
// high.
TEST(PreviewSenderTest, PreviewLimitsFollowTheSize) {
    const struct {
        int width, height;
        int bitrate;
        RtcDegradationPreference degradation;
    } cases[] = {
        {1280, 720, 3'000'000, RtcDegradationPreference::maintainFramerate},
        {1280, 722, 6'000'000, RtcDegradationPreference::maintainResolution},
        {1282, 720, 6'000'000, RtcDegradationPreference::maintainResolution},
        {640, 480, 3'000'000, RtcDegradationPreference::maintainFramerate},
    };
    LoopbackPreview preview;
    preview.sendWithoutPeer();
    CapturedLog log("WebcamSession");
    for (const auto& c : cases) {
        // The height comes before the width in this call, the reverse of the table's order.
        applyPreviewSenderParameters(preview.sender, 15, c.height, c.width);
        const RtpSendParameters parameters = preview.sender.getParameters();
        ASSERT_EQ(parameters.encodings.size(), 1);
        RtpEncodingParameters expected;
        expected.maxBitrate = c.bitrate;
        expected.maxFramerate = 15;
        expected.scaleResolutionDownBy = 1.0;
        expected.priority = RtcPriority::high;
        expected.networkPriority = RtcPriority::high;
        EXPECT_EQ(parameters.encodings.front(), expected) << c.width << "x" << c.height;
        EXPECT_EQ(parameters.degradationPreference, c.degradation) << c.width << "x" << c.height;
    }
    // Limits that are accepted leave no warning.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// The two ways of failing end in a warning and not in an exception: a connection without a track
// has no encoding to change, and a frame rate of 0 is refused by setParameters, which leaves the
// earlier parameters as they were.
TEST(PreviewSenderTest, ASenderWithoutEncodingsOrRefusingTheLimitsIsLogged) {
    CapturedLog log("WebcamSession");
    PeerConnection unsent;
    applyPreviewSenderParameters(unsent, 30, 720, 1280);
    EXPECT_EQ(log.lines(), QStringList{"WARNING [WebRTC][capture] Preview sender has no encodings"});

    LoopbackPreview preview;
    preview.sendWithoutPeer();
    const RtpSendParameters before = preview.sender.getParameters();
    applyPreviewSenderParameters(preview.sender, 0, 720, 1280);
    EXPECT_EQ(log.lines().last(), "WARNING [WebRTC][capture] Failed to apply preview sender parameters");
    EXPECT_EQ(preview.sender.getParameters(), before);
}

// Counters may arrive as integers, fractions or texts. The fraction 12.9 is cut to 12, but the
// text "4.5" is no whole number and counts as 0. An entry without a kind still passes as video if
// it has a frame counter, here framesSent, and its missing counters read as 0.
TEST(PreviewSenderTest, EncoderProgressReadsTheFirstVideoOutboundEntryLeniently) {
    auto outbound = [](const QVariantMap& values) {
        return RtcStatsEntry{QStringLiteral("out"), QStringLiteral("outbound-rtp"), 1, values};
    };
    // Both decoys carry a count of 99, so picking the wrong entry would show in the numbers.
    const RtcStatsEntry audio = outbound({{"kind", "audio"}, {"packetsSent", 99}});
    const RtcStatsEntry inbound{
        QStringLiteral("in"), QStringLiteral("inbound-rtp"), 1, {{"kind", "video"}, {"framesEncoded", 99}}};
    const struct {
        const char* name;
        QList<RtcStatsEntry> report;
        std::optional<std::pair<qint64, qint64>> expected;
    } cases[] = {
        {"numbers",
         {outbound({{"kind", "video"}, {"framesEncoded", 12u}, {"packetsSent", qulonglong(140)}})},
         std::pair<qint64, qint64>{12, 140}},
        {"fractions are cut",
         {outbound({{"mediaType", "VIDEO"}, {"framesEncoded", 12.9}, {"packetsSent", 3.2}})},
         std::pair<qint64, qint64>{12, 3}},
        {"texts",
         {outbound({{"kind", "video"}, {"framesEncoded", "41"}, {"packetsSent", "4.5"}})},
         std::pair<qint64, qint64>{41, 0}},
        {"frames alone make a video entry",
         {audio, outbound({{"framesSent", 2}})},
         std::pair<qint64, qint64>{0, 0}},
        {"no video outbound entry", {audio, inbound}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<EncoderProgress> progress = encoderProgress(c.report);
        // Has to stop the test on a mismatch, since the expected pair is read below whenever
        // progress exists.
        ASSERT_EQ(progress.has_value(), c.expected.has_value()) << c.name;
        if (progress) {
            EXPECT_EQ(progress->framesEncoded, c.expected->first) << c.name;
            EXPECT_EQ(progress->packetsSent, c.expected->second) << c.name;
        }
    }
}

TEST(PreviewSenderTest, LoweredLimitsTakeEffectOnTheRunningEncoder) {
    LoopbackPreview preview;
    ASSERT_TRUE(preview.negotiate());
    PeerConnection& sender = preview.sender;
    applyPreviewSenderParameters(sender, 30, 720, 1280);
    EXPECT_EQ(targetBitrate(sender), 3'000'000);
    std::optional<EncoderProgress> progress = encoderProgress(awaitTask(sender.getStats()));
    ASSERT_TRUE(progress);
    EXPECT_GT(progress->packetsSent, 0);
    // The baseline comes from the report just read, so a true result means that frames were
    // encoded after it.
    EXPECT_TRUE(awaitTask(waitForEncoderProgress(sender, progress->framesEncoded)));

    RtpSendParameters parameters = sender.getParameters();
    parameters.encodings[0].maxBitrate = 400'000;
    parameters.encodings[0].maxFramerate = 5;
    QElapsedTimer clock;
    // The clock starts before the count is read and before the limit is set. The measured time can
    // then only be too long, which keeps the upper bound below from being too strict.
    clock.start();
    const qint64 encodedBefore = sender.framesEncoded();
    ASSERT_TRUE(sender.setParameters(parameters));
    EXPECT_EQ(targetBitrate(sender), 400'000);
    // The camera sends 30 frames a second; of 90 the encoder takes five a second, never more than the
    // time since allows however slowly the machine runs (plus one or two already on their way).
    const qint64 cameraBefore = preview.track->framesReceived();
    const qint64 decodedBefore = preview.receiver.framesDecoded();
    // Waits for camera frames and not for a fixed time, so a slow machine still offers the encoder
    // 90 frames to choose from.
    ASSERT_TRUE(waitUntil([&] { return preview.track->framesReceived() >= cameraBefore + 90; }, 60000));
    const qint64 encoded = sender.framesEncoded() - encodedBefore;
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GT(encoded, 0);
    // If the 90 frames take 3 seconds, 5 * 3 + 3 = 18 encoded frames are allowed, far from the 90
    // an unlimited encoder could take.
    EXPECT_LE(encoded, 5 * seconds + 3) << "in " << seconds << " s";
    // Still the same connection and stream: the receiver decodes on, nothing was renegotiated.
    EXPECT_TRUE(waitUntil([&] { return preview.receiver.framesDecoded() > decodedBefore; }, 10000));
    EXPECT_EQ(sender.connectionState(), QStringLiteral("connected"));

    // An inactive encoding lets no frame reach the encoder; active again, it encodes on.
    parameters.encodings[0].active = false;
    ASSERT_TRUE(sender.setParameters(parameters));
    // Here the wait has to give up by itself and return false, as the connection stays open but
    // its encoder gets no frames.
    EXPECT_FALSE(awaitTask(waitForEncoderProgress(sender, sender.framesEncoded())));
    parameters.encodings[0].active = true;
    ASSERT_TRUE(sender.setParameters(parameters));
    EXPECT_TRUE(awaitTask(waitForEncoderProgress(sender, sender.framesEncoded())));
}

// The camera still delivers 1280x720. The 6,000,000 follows from the size passed in the call, not
// from the track.
TEST(PreviewSenderTest, Vp8TakesTheBitrateToo) {
    LoopbackPreview preview(PreviewCodec::vp8);
    ASSERT_TRUE(preview.negotiate());
    applyPreviewSenderParameters(preview.sender, 30, 1080, 1920);
    EXPECT_EQ(targetBitrate(preview.sender), 6'000'000);
    EXPECT_TRUE(awaitTask(waitForEncoderProgress(preview.sender, preview.sender.framesEncoded())));
}

// Destroys the connection while a wait on it is under way. The wait has to finish with false,
// neither hanging nor touching the object that is gone.
TEST(PreviewSenderTest, WaitingEndsWhenTheConnectionGoes) {
    auto connection = std::make_unique<PeerConnection>();
    bool done = false;
    // Starts as true so that the false expected at the end can come only from the finished wait.
    bool result = true;
    // The lambda captures nothing and takes its variables as parameters, because a coroutine keeps
    // its parameters but not the captures of a temporary lambda. They are references, so both
    // flags have to outlive the coroutine.
    auto waiting = [](PeerConnection& watched, bool& finished, bool& outcome) -> QCoro::Task<void> {
        outcome = co_await waitForEncoderProgress(watched, 0);
        finished = true;
    }(*connection, done, result);
    connection.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_FALSE(result);
}

} // namespace
