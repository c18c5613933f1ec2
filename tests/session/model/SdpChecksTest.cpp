/*
 * Tests two separate checks on SDP text. checkSdp looks at size, required parts and the setup role
 * and reports a FormatError, which samples::failureOf turns into text. checkSdpCodec compares the
 * video section's payloads with the requested codec and throws an ApiError with a status and a
 * stable code. The codec check also writes to the log, so a message handler captures its lines for
 * the duration of a test. Whether an accepted codec is logged depends on an environment variable,
 * which is why one test starts this same executable again.
 */
#include "session/model/SdpChecks.h"

#include "core/wire/ApiError.h"
#include "session/model/SessionModelSamples.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The SDP grown to exactly `bytes` UTF-8 bytes by an attribute line of `pad` characters.
QString sdpOfBytes(qsizetype bytes, QChar pad) {
    // The sample with "a=x:" is 391 bytes. For 262145 bytes 261754 are missing: the three-byte
    // U+20AC fits 87251 times and the remaining byte becomes one 'a'. Without that filler a
    // multi-byte pad could miss the exact limit. The result has only 87643 characters, so a limit
    // counted in characters would let it through.
    QString text = samples::sdp() + QStringLiteral("a=x:");
    const qsizetype padBytes = QString(pad).toUtf8().size();
    const qsizetype missing = bytes - text.toUtf8().size();
    text += QString(missing / padBytes, pad) + QString(missing % padBytes, QLatin1Char('a'));
    return text;
}

// The whole text of an SDP of the given video section lines (after the common session lines).
QString sdpWith(const QStringList& mediaLines) {
    // Fingerprint, ICE fragment and setup stand at session level here, before the first m= line. A
    // line passed first in mediaLines without an m= line of its own therefore still belongs to the
    // session part.
    QStringList lines{QStringLiteral("v=0"),
                      QStringLiteral("o=- 1 2 IN IP4 127.0.0.1"),
                      QStringLiteral("s=-"),
                      QStringLiteral("t=0 0"),
                      QStringLiteral("a=fingerprint:sha-256 AB"),
                      QStringLiteral("a=ice-ufrag:abcd"),
                      QStringLiteral("a=setup:actpass")};
    lines += mediaLines;
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The ApiError of a codec check as "status code", or "" when it passes.
std::string codecRefusal(const QString& sdp, WebcamPreviewCodec codec) {
    // Only ApiError becomes text; another exception type leaves the function and fails the test
    // instead of passing for a refusal.
    try {
        checkSdpCodec(sdp, codec, QStringLiteral("test"));
    } catch (const ApiError& error) {
        return std::to_string(error.status()) + " " + error.code().toStdString();
    }
    return "";
}

// Collects what is logged on "WebcamCodec" while it lives.
class CodecLog {
public:
    // The handler is a plain function pointer, so the lambda can capture nothing and the lines
    // live in static storage. That storage outlasts the object, so it is emptied here to drop what
    // an earlier test left. Two logs alive at once would share the one list.
    CodecLog() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Messages of other categories are dropped, not passed to the previous handler, so
                // they appear nowhere while the log lives.
                if (QLatin1String(context.category) == QLatin1String("WebcamCodec"))
                    lines().append({type, text});
            });
    }
    // The previous handler has to return even when an ASSERT leaves the test early, which the
    // destructor ensures.
    ~CodecLog() { qInstallMessageHandler(previous_); }
    static QList<std::pair<QtMsgType, QString>>& lines() {
        static QList<std::pair<QtMsgType, QString>> captured;
        return captured;
    }

private:
    QtMessageHandler previous_;
};

// Only the exact value "1" counts as on; an unset variable or "true" counts as off.
bool profiling() {
    return qEnvironmentVariable("WEBCAM_CAPTURE_PROFILE") == QLatin1String("1");
}

} // namespace

TEST(SdpChecks, OffersAndAnswersNeedTheirParts) {
    const QString offer = samples::sdp();
    // An offer must say actpass, while an answer may say active or actpass. The bad-setup answer
    // with an audio section expects "Invalid SDP", so the content is judged before the setup role.
    // The edits work by replacing exact pieces of the sample: taking out just "a=fingerprint:"
    // leaves the rest of that line as meaningless text, which is enough to lose the attribute.
    const struct {
        const char* name;
        QJsonValue sdp;
        bool asOffer;
        std::string failure;
    } cases[]{
        {"offer", offer, true, ""},
        {"answer with setup active", samples::sdp(QStringLiteral("active")), false, ""},
        {"answer with setup actpass", offer, false, ""},
        {"offer with setup active", samples::sdp(QStringLiteral("active")), true, "Invalid SDP setup"},
        {"offer with setup passive", samples::sdp(QStringLiteral("passive")), true, "Invalid SDP setup"},
        {"answer without setup", QString(offer).remove(QStringLiteral("a=setup:actpass\r\n")), false,
         "Invalid SDP setup"},
        {"not a text", QJsonValue(1), true, "Invalid SDP"},
        {"empty", QString(), true, "Invalid SDP"},
        {"of 262144 bytes", sdpOfBytes(262144, QLatin1Char('a')), true, ""},
        {"of 262145 bytes", sdpOfBytes(262145, QLatin1Char('a')), true, "Invalid SDP"},
        {"of 262145 bytes in fewer characters", sdpOfBytes(262145, QChar(0x20ac)), true, "Invalid SDP"},
        {"another version", QString(offer).replace(0, 3, QStringLiteral("v=1")), true, "Invalid SDP"},
        {"version not first", QStringLiteral("\r\n") + offer, true, "Invalid SDP"},
        {"no video section", QString(offer).replace(QStringLiteral("m=video "), QStringLiteral("m=text ")),
         true, "Invalid SDP"},
        {"video without its space",
         QString(offer).replace(QStringLiteral("m=video "), QStringLiteral("m=video\t")), true,
         "Invalid SDP"},
        {"an audio section",
         samples::sdp(QStringLiteral("actpass"), {QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111")}), true,
         "Invalid SDP"},
        {"an audio section in an answer with a bad setup",
         samples::sdp(QStringLiteral("x"), {QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111")}), false,
         "Invalid SDP"},
        {"a lone surrogate",
         samples::sdp(QStringLiteral("actpass"), {QStringLiteral("a=x:") + QChar(0xd800)}), true,
         "Invalid SDP"},
        {"no fingerprint", QString(offer).remove(QStringLiteral("a=fingerprint:")), true, "Invalid SDP"},
        {"no ICE user fragment", QString(offer).remove(QStringLiteral("a=ice-ufrag:")), true, "Invalid SDP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(samples::failureOf([&] { checkSdp(c.sdp, c.asOffer); }), c.failure) << c.name;
        // An accepted text must come back unchanged; a refused one would throw here, so it is not
        // called again.
        if (c.failure.empty()) {
            EXPECT_EQ(checkSdp(c.sdp, c.asOffer), c.sdp.toString()) << c.name;
        }
    }
}

TEST(SdpChecks, CodecMustBeTheOnlyOneOfOneActiveVideoSection) {
    using C = WebcamPreviewCodec;
    const QString mismatch = QStringLiteral("422 preview-codec-mismatch");
    // Payload 102 is the only real codec; 103 to 106 are repair formats that must not count as
    // further codecs. Cases below pick single lines by index, for example h264[1] for the H264
    // rtpmap and h264[3] for rtx, so the order matters.
    const QStringList h264{QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 102 103 104 105 106"),
                           QStringLiteral("a=rtpmap:102 H264/90000"),
                           QStringLiteral("a=fmtp:102 packetization-mode=1;profile-level-id=42e01f"),
                           QStringLiteral("a=rtpmap:103 rtx/90000"),
                           QStringLiteral("a=rtpmap:104 red/90000"),
                           QStringLiteral("a=rtpmap:105 ulpfec/90000"),
                           QStringLiteral("a=rtpmap:106 flexfec-03/90000")};
    const QStringList vp8{QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96"),
                          QStringLiteral("a=rtpmap:96 VP8/90000")};
    // In the two "ignored" cases payload 97 is offered by the video section but mapped to VP8
    // elsewhere. If that mapping leaked in, 96 and 97 would both be VP8 and the text would pass,
    // so the refusal proves that maps are read per section. An inactive first video section is not
    // skipped either: it still makes two.
    const struct {
        const char* name;
        QString sdp;
        C codec;
        bool accepted;
    } cases[]{
        {"H.264 with repair formats", sdpWith(h264), C::h264, true},
        {"H.264 asked as VP8", sdpWith(h264), C::vp8, false},
        {"VP8 in upper case", sdpWith(vp8), C::vp8, true},
        {"VP8 asked as H.264", sdpWith(vp8), C::h264, false},
        {"the shared offer", samples::sdp(), C::h264, true},
        {"port 0", sdpWith({QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96"), vp8[1]}), C::vp8, false},
        {"no payloads", sdpWith({QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF"), vp8[1]}), C::vp8, false},
        {"two video sections", sdpWith(vp8 + vp8), C::vp8, false},
        {"a payload without rtpmap", sdpWith({QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 97"), vp8[1]}),
         C::vp8, false},
        {"only repair formats",
         sdpWith({QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 103 104"), h264[3], h264[4]}), C::h264, false},
        {"both codecs", sdpWith({QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 102"), vp8[1], h264[1]}),
         C::vp8, false},
        {"rtpmap of another section ignored",
         sdpWith({QStringLiteral("m=application 9 UDP/DTLS/SCTP 96"), QStringLiteral("a=rtpmap:97 VP8/90000"),
                  QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 97"), vp8[1]}),
         C::vp8, false},
        {"rtpmap before any section ignored",
         sdpWith({QStringLiteral("a=rtpmap:97 VP8/90000"),
                  QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96 97"), vp8[1]}),
         C::vp8, false},
        {"two video sections, the first inactive",
         sdpWith(QStringList{QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96"), vp8[1]} + vp8), C::vp8, false},
        {"no video section", sdpWith({QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel")}),
         C::vp8, false},
        {"rtpmap without clock rate",
         sdpWith({QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96"), QStringLiteral("a=rtpmap:96 VP8")}),
         C::vp8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codecRefusal(c.sdp, c.codec), c.accepted ? "" : mismatch.toStdString()) << c.name;
}

TEST(SdpChecks, RefusedCodecIsLoggedAsAWarning) {
    if (profiling())
        GTEST_SKIP() << "capture profiling is on in this environment";
    // Payload 105 has parameters but no rtpmap, so the log must call it unknown. Its parameter
    // holds an escape character, while the space after the semicolon in the parameters of 102 must
    // stay as sent.
    const QString sdp = sdpWith(
        {QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 102 103 105"), QStringLiteral("a=rtpmap:102 H264/90000"),
         QStringLiteral("a=fmtp:102 packetization-mode=1; profile-level-id=42e01f"),
         QStringLiteral("a=rtpmap:103 rtx/90000"), QStringLiteral("a=fmtp:103 apt=102"),
         QStringLiteral("a=fmtp:105 x=\x1b[31m")});
    CodecLog log;
    EXPECT_THROW(checkSdpCodec(sdp, WebcamPreviewCodec::vp8, QStringLiteral("capture received offer")),
                 ApiError);
    // This has to be an ASSERT, because the next lines index the list and must not run when it is
    // empty.
    ASSERT_EQ(CodecLog::lines().size(), 1);
    EXPECT_EQ(CodecLog::lines()[0].first, QtWarningMsg);
    // The control character a peer put in its parameters never reaches the log.
    EXPECT_EQ(
        CodecLog::lines()[0].second,
        QStringLiteral("[Codec] capture received offer requested=VP8 codecs=102:h264[packetization-mode=1; "
                       "profile-level-id=42e01f], 103:rtx[apt=102], 105:unknown[x=[31m] accepted=false"));

    // Without profiling, an accepted codec is not logged.
    CodecLog::lines().clear();
    checkSdpCodec(samples::sdp(), WebcamPreviewCodec::h264, QStringLiteral("capture answer"));
    EXPECT_TRUE(CodecLog::lines().isEmpty());
}

TEST(SdpChecks, LogLineOfAHugeOfferIsCut) {
    QStringList lines{QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF")};
    // None of the 5000 payloads has an rtpmap. Listed as "N:unknown" with separators they would
    // take more than 50000 characters, far above the 9000 checked below. The ending is checked
    // too, so the cut has to fall in the codec list and leave the verdict readable.
    for (int payload = 0; payload < 5000; ++payload)
        lines[0] += QStringLiteral(" %1").arg(payload);
    CodecLog log;
    EXPECT_THROW(checkSdpCodec(sdpWith(lines), WebcamPreviewCodec::h264, QStringLiteral("controller offer")),
                 ApiError);
    ASSERT_EQ(CodecLog::lines().size(), 1);
    EXPECT_LT(CodecLog::lines()[0].second.size(), 9000);
    EXPECT_TRUE(CodecLog::lines()[0].second.endsWith(QStringLiteral(" accepted=false")));
}

// Capture profiling is read once per process, so the logged acceptance runs in a process of its own.
TEST(SdpChecks, AcceptedCodecIsLoggedWhenProfiling) {
    QProcess inner;
    // The child starts from a copy of this process's environment; setting the variable alone would
    // take away everything else it inherits, such as library paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WEBCAM_CAPTURE_PROFILE"), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    // Error output joins standard output, so a failure inside the child shows in the message of
    // this test.
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SdpChecks.ProfiledAcceptanceInner")});
    // Waits at most two minutes; false also covers a child that could not be started.
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << output.constData();
    // An exit code of 0 is not enough, because a skipped test also ends with 0. Google Test then
    // reports 0 passed tests, so this text proves that the inner test really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(SdpChecks, ProfiledAcceptanceInner) {
    // In an ordinary run this test is skipped. With the variable set for the whole run it executes
    // directly, and the warning test above is the one that steps aside.
    if (!profiling())
        GTEST_SKIP() << "runs inside AcceptedCodecIsLoggedWhenProfiling";
    CodecLog log;
    checkSdpCodec(samples::sdp(), WebcamPreviewCodec::h264, QStringLiteral("controller received answer"));
    ASSERT_EQ(CodecLog::lines().size(), 1);
    // Acceptance is logged as information, a refusal as a warning.
    EXPECT_EQ(CodecLog::lines()[0].first, QtInfoMsg);
    EXPECT_EQ(CodecLog::lines()[0].second,
              QStringLiteral(
                  "[Codec] controller received answer requested=H.264 codecs=102:h264[packetization-mode=1;"
                  "profile-level-id=42e01f], 103:rtx[apt=102], 104:red accepted=true"));
}
