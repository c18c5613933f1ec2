/*
 * Checks a connection at three depths: the SDP text it writes or is asked to read, the send
 * parameters of a sender that has a track but no peer, and the statistics of a stream that really
 * flows. The SDP tests work on plain strings. The other two borrow LoopbackPreview, because
 * encodings appear only once a track is added, and the outbound figures are read after a
 * negotiation in which the receiver has decoded a frame.
 */
#include "session/webrtc/PeerConnection.h"

#include "LoopbackPreview.h"
#include "session/webrtc/RtpStatsSummary.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Cuts the SDP from its first video section to the end. Without a video section indexOf gives -1
// and mid then returns the whole text, so a failed expectation still has something to search.
QString videoSection(const QString& sdp) {
    return sdp.mid(sdp.indexOf(QStringLiteral("m=video")));
}

// Payload types are expected to follow the order of the list given to the transceiver: the first
// codec gets 96, the second 97. The two H.264 entries differ only in their level, so a swap shows
// up as 42e028 standing after 97.
TEST(PeerConnectionTest, OfferListsThePreferredCodecsInOrder) {
    const CodecCapability high{QStringLiteral("video/H264"),
                               QStringLiteral("packetization-mode=1;profile-level-id=42e028")};
    const CodecCapability low{QStringLiteral("video/H264"),
                              QStringLiteral("packetization-mode=1;profile-level-id=42e01f")};
    const CodecCapability vp8{QStringLiteral("video/VP8"), {}};
    struct Case {
        QList<CodecCapability> codecs;
        QStringList expected; // in order
        QStringList absent;
    };
    const Case cases[] = {
        {{high, low},
         {QStringLiteral("a=rtpmap:96 H264/90000"), QStringLiteral("profile-level-id=42e028"),
          QStringLiteral("a=rtpmap:97 H264/90000"), QStringLiteral("profile-level-id=42e01f")},
         {QStringLiteral("VP8")}},
        {{vp8}, {QStringLiteral("a=rtpmap:96 VP8/90000")}, {QStringLiteral("H264")}},
    };
    for (const auto& c : cases) {
        PeerConnection peer;
        peer.addReceiveTransceiver(c.codecs);
        const QString sdp = awaitTask(peer.createOffer());
        EXPECT_TRUE(sdp.contains(QStringLiteral("a=recvonly"))) << sdp.toStdString();
        const QString video = videoSection(sdp);
        // Each search starts where the previous part was found, which turns a plain substring test
        // into a test of order: the 42e028 profile must come after payload 96 and before payload
        // 97. A missing part sets the position back to 0, so the parts after it are still looked
        // for and reported on their own.
        qsizetype at = 0;
        for (const QString& part : c.expected) {
            const qsizetype found = video.indexOf(part, at);
            EXPECT_GE(found, 0) << part.toStdString() << "\n" << sdp.toStdString();
            at = std::max<qsizetype>(found, 0);
        }
        for (const QString& part : c.absent)
            EXPECT_FALSE(video.contains(part)) << part.toStdString();
        peer.close();
    }
}

// Three H.264 payloads compete here: 97 has packetization mode 0, 98 has mode 1 with another
// profile, and 99 has mode 1 with the wanted profile in upper case. That 99 wins although it is
// listed last shows that the choice goes by the fmtp parameters and not by position.
TEST(PeerConnectionTest, FindsTheOfferedPayloadAndProfile) {
    const QString offer = QStringLiteral(
        "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99\r\n"
        "a=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:97 H264/90000\r\n"
        "a=fmtp:97 packetization-mode=0;profile-level-id=42e01f\r\n"
        "a=rtpmap:98 H264/90000\r\n"
        "a=fmtp:98 packetization-mode=1;profile-level-id=4d001f\r\n"
        "a=rtpmap:99 H264/90000\r\n"
        "a=fmtp:99 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42E01F\r\n");
    EXPECT_EQ(PeerConnection::payloadTypeFor(offer, PreviewCodec::vp8), 96);
    EXPECT_EQ(PeerConnection::payloadTypeFor(offer, PreviewCodec::h264), 99);
    // The profile comes back in lower case although the offer spells it 42E01F. Payload 96 is VP8
    // and has no fmtp line, so it yields no value.
    EXPECT_EQ(PeerConnection::profileLevelIdFor(offer, 99), QStringLiteral("42e01f"));
    EXPECT_EQ(PeerConnection::profileLevelIdFor(offer, 96), std::nullopt);
    // With no 42e01f entry on offer, an H.264 payload of another profile is still taken, whereas a
    // codec that is absent gives no value.
    const QString mainOnly = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 H264/90000\r\n"
                                            "a=fmtp:98 packetization-mode=1;profile-level-id=4d001f\r\n");
    EXPECT_EQ(PeerConnection::payloadTypeFor(mainOnly, PreviewCodec::h264), 98);
    EXPECT_EQ(PeerConnection::payloadTypeFor(mainOnly, PreviewCodec::vp8), std::nullopt);
}

// Follows the parameters from a connection without a track, through the short form set in advance,
// to a table of full changes that are each taken whole or refused whole.
TEST(PeerConnectionTest, SenderParametersTakeOnlyWhatTheEncoderHonours) {
    LoopbackPreview preview;
    PeerConnection& sender = preview.sender;
    EXPECT_TRUE(sender.getParameters().encodings.isEmpty());
    // Even a single default encoding is refused at this point, since there is no sender yet for it
    // to describe.
    EXPECT_FALSE(sender.setParameters({{RtpEncodingParameters{}}, RtcDegradationPreference::balanced}));
    // The short form waits for the sender.
    sender.setSenderParameters({800'000, 20});
    preview.sendWithoutPeer();
    ASSERT_EQ(sender.getParameters().encodings.size(), 1);
    EXPECT_EQ(sender.getParameters().encodings.front().maxBitrate, 800'000);
    EXPECT_EQ(sender.senderParameters().maxFramerate, 20);

    // The state to which each case returns. It already carries the 800,000 bit/s and 20 frames a
    // second that were set before the track came.
    const RtpSendParameters start = sender.getParameters();
    const struct {
        const char* name;
        std::function<void(RtpSendParameters&)> change;
        bool accepted;
    } cases[] = {
        {"limits, priorities, preference",
         [](RtpSendParameters& p) {
             p.encodings[0].maxBitrate = 1'500'000;
             p.encodings[0].maxFramerate = 12.5;
             p.encodings[0].scaleResolutionDownBy = 1.0;
             p.encodings[0].priority = RtcPriority::medium;
             p.encodings[0].networkPriority = RtcPriority::veryLow;
             p.degradationPreference = RtcDegradationPreference::maintainResolution;
         },
         true},
        {"no limits at all",
         [](RtpSendParameters& p) {
             p.encodings[0].maxBitrate.reset();
             p.encodings[0].maxFramerate.reset();
         },
         true},
        {"a second encoding", [](RtpSendParameters& p) { p.encodings.append(p.encodings[0]); }, false},
        {"no encoding", [](RtpSendParameters& p) { p.encodings.clear(); }, false},
        {"another rid", [](RtpSendParameters& p) { p.encodings[0].rid = QStringLiteral("h"); }, false},
        {"zero bitrate", [](RtpSendParameters& p) { p.encodings[0].maxBitrate = 0; }, false},
        {"zero frame rate", [](RtpSendParameters& p) { p.encodings[0].maxFramerate = 0; }, false},
        {"a minimum bitrate", [](RtpSendParameters& p) { p.encodings[0].minBitrate = 100'000; }, false},
        {"scaling", [](RtpSendParameters& p) { p.encodings[0].scaleResolutionDownBy = 2.0; }, false},
        {"temporal layers", [](RtpSendParameters& p) { p.encodings[0].numTemporalLayers = 2; }, false},
        {"a scalability mode",
         [](RtpSendParameters& p) { p.encodings[0].scalabilityMode = QStringLiteral("L1T2"); }, false},
    };
    // Setting the start values again keeps the cases independent. A refused change must leave
    // exactly these values behind, so a half-applied one would fail the second comparison.
    for (const auto& c : cases) {
        ASSERT_TRUE(sender.setParameters(start));
        RtpSendParameters changed = start;
        c.change(changed);
        EXPECT_EQ(sender.setParameters(changed), c.accepted) << c.name;
        EXPECT_EQ(sender.getParameters(), c.accepted ? changed : start) << c.name;
    }
    // The synchronisation source is the connection's own.
    RtpSendParameters withSsrc = start;
    withSsrc.encodings[0].ssrc = 1234;
    // A foreign ssrc is no reason for refusal, but it is not kept either: reading the parameters
    // back gives the start values without 1234.
    EXPECT_TRUE(sender.setParameters(withSsrc));
    EXPECT_EQ(sender.getParameters(), start);
}

TEST(PeerConnectionTest, StatisticsUseWebRtcNamesForTheSendersStream) {
    LoopbackPreview preview;
    ASSERT_TRUE(preview.negotiate());
    // A decoded frame does not prove that the sender's own state has already changed, so the state
    // is awaited separately before ICE and the statistics are read.
    ASSERT_TRUE(
        waitUntil([&] { return preview.sender.connectionState() == QStringLiteral("connected"); }, 20000));
    EXPECT_TRUE(preview.sender.iceConnectionState() == QStringLiteral("connected") ||
                preview.sender.iceConnectionState() == QStringLiteral("completed"))
        << preview.sender.iceConnectionState().toStdString();
    const QList<RtcStatsEntry> report = awaitTask(preview.sender.getStats());

    // The summary further down is made from this same report, so both groups of expectations
    // describe one moment.
    const RtcStatsEntry* outbound = findVideoRtp(report, true);
    ASSERT_NE(outbound, nullptr);
    EXPECT_GT(outbound->values.value(QStringLiteral("framesEncoded")).toLongLong(), 0);
    EXPECT_GT(outbound->values.value(QStringLiteral("packetsSent")).toLongLong(), 0);
    EXPECT_EQ(outbound->values.value(QStringLiteral("frameWidth")).toInt(), 1280);
    EXPECT_EQ(outbound->values.value(QStringLiteral("frameHeight")).toInt(), 720);
    // Nothing in this test sets a limit, so 3,000,000 is the bitrate the sender starts with.
    EXPECT_EQ(outbound->values.value(QStringLiteral("targetBitrate")).toLongLong(), 3'000'000);
    EXPECT_EQ(outbound->values.value(QStringLiteral("encoderImplementation")).toString(),
              QStringLiteral("x264enc"));

    // The codec's fmtp line without the payload type, and the pair's local candidate among the local ones.
    QMap<QString, double> previous;
    // The map of previous values is empty, as for the first report of a session.
    const RtpStatsSummary summary = summarizeRtpStats(report, true, previous);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^codec=video/H264, fmtp=[a-z-]+=.*profile-level-id=42e01f"))
            .match(summary.text)
            .hasMatch())
        << summary.text.toStdString();
    EXPECT_TRUE(summary.text.endsWith(QStringLiteral("route=udp/host/unknown")))
        << summary.text.toStdString();
    // The fields are an ordered list, so the size has to be the second one and not merely be
    // present.
    EXPECT_EQ(summary.fields.value(1),
              (QPair<QString, QVariant>{QStringLiteral("size"), QStringLiteral("1280x720")}));
}

} // namespace
