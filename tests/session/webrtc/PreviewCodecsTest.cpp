/*
 * Checks the path from a codec wish to what a connection sends: fmtp lines are parsed, H.264
 * entries are filtered and ordered, a preference is derived from quality and settings, and the
 * choice is logged and set on the sender's transceiver. The early tests use hand-written
 * capabilities and plain values. The last two use a real connection, where the preferences need a
 * sender to exist and have to be in place before the answer is created.
 */
#include "session/webrtc/PreviewCodecs.h"

#include "CapturedLog.h"
#include "LoopbackPreview.h"
#include "core/wire/ApiError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The codec log is written with capture profiling on, which the program reads once: on from the start.
const bool profilingOn = qputenv("WEBCAM_CAPTURE_PROFILE", "1");

// Builds an H.264 capability in the shape the selection reads. The mode defaults to 1, the one the
// selection accepts, so that a case has to name another mode to be dropped for it.
CodecCapability h264(const QString& profileLevelId, const QString& mode = QStringLiteral("1")) {
    return {QStringLiteral("video/H264"),
            QStringLiteral("level-asymmetry-allowed=1;packetization-mode=%1;profile-level-id=%2")
                .arg(mode, profileLevelId)};
}

// Reduces a selection to its profile ids so that order and content can be compared in one step.
// The ids pass through fmtpParameters and therefore come out in lower case.
QStringList profilesOf(const QList<CodecCapability>& codecs) {
    QStringList profiles;
    for (const CodecCapability& codec : codecs)
        profiles.append(fmtpParameters(codec.sdpFmtpLine).value(QStringLiteral("profile-level-id")));
    return profiles;
}

// Covers the lenient side of the parser: blank lines and stray semicolons give no entries, and
// spaces around keys and values are removed. Of packetization-mode=0;packetization-mode=1 the
// later 1 remains. Values are lower-cased as well, which is why Z0LA is expected as z0la.
TEST(PreviewCodecsTest, FmtpParametersAreTrimmedLowerCasedAndTheLastKeyWins) {
    using Map = QMap<QString, QString>;
    const struct {
        QString line;
        Map expected;
    } cases[] = {
        {{}, {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("packetization-mode=1;profile-level-id=42E01F"),
         {{QStringLiteral("packetization-mode"), QStringLiteral("1")},
          {QStringLiteral("profile-level-id"), QStringLiteral("42e01f")}}},
        {QStringLiteral(" Profile-Level-Id = 42e01f ; ;packetization-mode=0;packetization-mode=1"),
         {{QStringLiteral("profile-level-id"), QStringLiteral("42e01f")},
          {QStringLiteral("packetization-mode"), QStringLiteral("1")}}},
        // No "=", "=" first, an empty key or value: skipped. A value keeps its own "=".
        {QStringLiteral("flag;=1; =2;empty=;sprop=Z0LA==,aM4="),
         {{QStringLiteral("sprop"), QStringLiteral("z0la==,am4=")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmtpParameters(c.line), c.expected) << c.line.toStdString();
}

// Sizes count in macroblocks of 16 x 16 pixels, rounded up in each direction. 1280x720 is 80 x 45
// = 3600, and at 30 frames that makes 108,000 a second; 31 frames make 111,600, which is past the
// limit of level 3.1. 1920x1080 is 120 x 68 = 8160, because 67.5 rows count as 68. The last two
// digits of a profile id are the level in hexadecimal: 1f is 31 for level 3.1, 28 is 40 for level
// 4.0.
TEST(PreviewCodecsTest, H264IsFilteredByLevelAndOrderedByProfileThenLevel) {
    const struct {
        const char* name;
        QList<CodecCapability> capabilities;
        int fps, height, width;
        QStringList expected;
    } cases[] = {
        // 3600 macroblocks, 108,000 a second: level 3.1 is enough.
        {"720p30 keeps 42e01f", {h264("42e01f")}, 30, 720, 1280, {"42e01f"}},
        // 8160 macroblocks need level 4.0 at any rate.
        {"1080p drops 42e01f", {h264("42e01f"), h264("42e028")}, 10, 1080, 1920, {"42e028"}},
        // 3600 macroblocks at 31 fps pass 108,000 a second.
        {"720p31 needs 4.0", {h264("42e01f"), h264("42e028")}, 31, 720, 1280, {"42e028"}},
        // 1281 wide is 81 macroblocks across: 3645.
        {"1281x720 needs 4.0", {h264("42e01f"), h264("42e028")}, 10, 720, 1281, {"42e028"}},
        {"profiles in order",
         {h264("640028"), h264("4d001f"), h264("42001f"), h264("42e01f")},
         30,
         720,
         1280,
         {"42e01f", "42001f", "4d001f", "640028"}},
        {"higher level first within a profile",
         {h264("42e01f"), h264("42e028")},
         30,
         720,
         1280,
         {"42e028", "42e01f"}},
        {"unknown profiles last, ties keep their order",
         {h264("f4001f"), h264("58001f"), h264("42E01F"), h264("42c01f")},
         30,
         720,
         1280,
         {"42E01F", "42c01f", "f4001f", "58001f"}},
        {"mode 0, no profile, short or odd profile ids are dropped",
         {h264("42e01f", QStringLiteral("0")),
          {QStringLiteral("video/H264"), QStringLiteral("packetization-mode=1")},
          {QStringLiteral("video/h264"), QStringLiteral("packetization-mode=1;profile-level-id=42e0f")},
          {QStringLiteral("video/H264"), QStringLiteral("packetization-mode=1;profile-level-id=42e0zz")},
          {QStringLiteral("video/VP8"), {}},
          {QStringLiteral("video/H264"), QStringLiteral("profile-level-id=4d001f;packetization-mode=1")}},
         30,
         720,
         1280,
         {"4d001f"}},
    };
    // The table keeps the spelling of the input, such as 42E01F, while profilesOf returns lower
    // case, so the expected ids are lowered before the comparison.
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& profile : c.expected)
            expected.append(profile.toLower());
        EXPECT_EQ(profilesOf(selectPreviewCodecs(c.capabilities, WebcamPreviewCodec::h264, c.fps, c.height,
                                                 c.width)),
                  expected)
            << c.name;
    }
    // The constrained-baseline and baseline ordering keeps the very entries it was given.
    const QList<CodecCapability> given{h264("42001f"), h264("42e01f")};
    // Whole capabilities are compared here and not just profile ids, so an entry whose fmtp line
    // was rebuilt or trimmed on the way would fail.
    EXPECT_EQ(selectPreviewCodecs(given, WebcamPreviewCodec::h264, 30, 720, 1280),
              (QList<CodecCapability>{given[1], given[0]}));
}

// The MIME type is matched without regard to case, and the fmtp text plays no part. 1920x1080 at
// 30 frames is asked for on purpose, a size at which H.264 level 3.1 would be dropped. If the
// capabilities hold no VP8 the result is empty; there is no falling back to H.264.
TEST(PreviewCodecsTest, Vp8KeepsEveryVp8EntryInItsOrderWithoutALevelTest) {
    const CodecCapability upper{QStringLiteral("video/VP8"), {}};
    const CodecCapability lower{QStringLiteral("video/vp8"), QStringLiteral("max-fr=30")};
    const QList<CodecCapability> capabilities{
        h264("42e01f"), lower, {QStringLiteral("video/VP9"), {}}, upper};
    EXPECT_EQ(selectPreviewCodecs(capabilities, WebcamPreviewCodec::vp8, 30, 1080, 1920),
              (QList<CodecCapability>{lower, upper}));
    EXPECT_TRUE(selectPreviewCodecs({h264("42e01f")}, WebcamPreviewCodec::vp8, 30, 720, 1280).isEmpty());
}

// An explicit codec or frame rate goes before the one in the settings, and an empty optional falls
// back to it. 1920x1080 needs two things together: high quality asked for and the 720p limit
// switched off. The second and fourth cases each lack one of them and stay at 1280x720.
TEST(PreviewCodecsTest, PreferredPreviewFollowsQualityAndSettings) {
    SettingsState settings;
    settings.previewCodec = WebcamPreviewCodec::vp8;
    settings.frameRate = WebcamFrameRate::fps15;
    SettingsState unlimited = settings;
    unlimited.limitPreviewTo720p = false;
    const struct {
        const char* name;
        bool highQuality;
        std::optional<WebcamPreviewCodec> codec;
        std::optional<WebcamFrameRate> frameRate;
        // A reference, so both settings objects have to be declared before the table and outlive
        // it.
        const SettingsState& settings;
        PreviewPreference expected;
    } cases[] = {
        {"settings' codec and rate",
         false,
         {},
         {},
         settings,
         {1280, 720, WebcamPreviewCodec::vp8, WebcamFrameRate::fps15}},
        {"high quality, limited to 720p",
         true,
         {},
         {},
         settings,
         {1280, 720, WebcamPreviewCodec::vp8, WebcamFrameRate::fps15}},
        {"high quality, unlimited",
         true,
         WebcamPreviewCodec::h264,
         WebcamFrameRate::automatic,
         unlimited,
         {1920, 1080, WebcamPreviewCodec::h264, WebcamFrameRate::automatic}},
        {"standard quality, unlimited",
         false,
         {},
         WebcamFrameRate::fps30,
         unlimited,
         {1280, 720, WebcamPreviewCodec::vp8, WebcamFrameRate::fps30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferredPreviewFor(c.highQuality, c.codec, c.frameRate, c.settings), c.expected) << c.name;
}

// The expected line fixes three details of the format: the space after the semicolon in the fmtp
// text is gone, a codec whose fmtp is blank is written without brackets, and an empty selection
// leaves nothing after "selected=".
TEST(PreviewCodecsTest, CodecChoiceIsLoggedWhileProfiling) {
    ASSERT_TRUE(profilingOn);
    CapturedLog log("WebcamCodec");
    const PreviewPreference preference{1920, 1080, WebcamPreviewCodec::h264, WebcamFrameRate::fps20};
    logCodecChoice(
        QStringLiteral("controller"), preference,
        {{QStringLiteral("video/H264"), QStringLiteral("packetization-mode=1; profile-level-id=42e028")},
         {QStringLiteral("video/VP8"), QStringLiteral(" ")}},
        {});
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "INFO [Codec] controller requested=H.264 size=1920x1080@20 "
                  "available=video/H264[packetization-mode=1;profile-level-id=42e028], video/VP8 "
                  "selected=")});
}

// A connection without a track has no transceiver to set preferences on, which is reported as an
// ApiError. The default preference appears in the log as H.264 at 1280x720 and 30 frames a second.
TEST(PreviewCodecsTest, SendPreferencesNeedTheConnectionsSender) {
    PeerConnection connection;
    CapturedLog log("WebcamCodec");
    try {
        setSendCodecPreferences(connection, PreviewPreference{});
        FAIL() << "no sender, no transceiver";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 422);
        EXPECT_EQ(error.code(), QStringLiteral("preview-codec-mismatch"));
    }
    // The capture side's choice is logged before the transceiver is looked for.
    ASSERT_EQ(log.lines().size(), 1);
    // Just the start of the line is compared, up to the first H.264 entry, because the rest lists
    // what this installation can send.
    EXPECT_TRUE(log.lines().front().startsWith(
        QStringLiteral("INFO [Codec] capture requested=H.264 size=1280x720@30 available=video/H264[")))
        << log.lines().front().toStdString();
}

// Runs a complete negotiation for each codec, so that the preferences are seen on the transceiver,
// in the answer's SDP and in frames that the receiver decodes.
TEST(PreviewCodecsTest, SendPreferencesReachTheSendersTransceiverAndTheAnswer) {
    for (const PreviewCodec codec : {PreviewCodec::h264, PreviewCodec::vp8}) {
        LoopbackPreview preview(codec);
        const PreviewPreference preference{1280, 720, codec, WebcamFrameRate::automatic};
        // The callback runs after the track has been added and before the answer is created.
        // Earlier there would be no sender to find, and later the answer would already be written.
        const bool flowing = preview.negotiate([&] {
            setSendCodecPreferences(preview.sender, preference);
            const QList<RtcTransceiverInfo> transceivers = preview.sender.transceivers();
            // A failed assertion here leaves just the lambda; the negotiation goes on and the
            // checks after it still run.
            ASSERT_EQ(transceivers.size(), 1);
            EXPECT_EQ(transceivers.front().senderId, preview.sender.senderId());
            EXPECT_FALSE(preview.sender.senderId().isEmpty());
            // The automatic frame rate is expected to select codecs as 30 frames a second does,
            // hence the 30 in the comparison.
            EXPECT_EQ(preview.sender.codecPreferences(0),
                      selectPreviewCodecs(PeerConnection::videoSenderCapabilities(), codec, 30, 720, 1280));
        });
        EXPECT_TRUE(flowing) << nameOf(codec).data();
        const QString encoding =
            codec == PreviewCodec::h264 ? QStringLiteral(" H264/90000") : QStringLiteral(" VP8/90000");
        EXPECT_TRUE(preview.answer.contains(encoding)) << preview.answer.toStdString();
        EXPECT_TRUE(preview.answer.contains(QStringLiteral("a=sendonly"))) << preview.answer.toStdString();
    }
}

} // namespace
