#include "session/webrtc/PeerConnection.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString videoSection(const QString& sdp) {
    return sdp.mid(sdp.indexOf(QStringLiteral("m=video")));
}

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
    EXPECT_EQ(PeerConnection::profileLevelIdFor(offer, 99), QStringLiteral("42e01f"));
    EXPECT_EQ(PeerConnection::profileLevelIdFor(offer, 96), std::nullopt);
    const QString mainOnly = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=rtpmap:98 H264/90000\r\n"
                                            "a=fmtp:98 packetization-mode=1;profile-level-id=4d001f\r\n");
    EXPECT_EQ(PeerConnection::payloadTypeFor(mainOnly, PreviewCodec::h264), 98);
    EXPECT_EQ(PeerConnection::payloadTypeFor(mainOnly, PreviewCodec::vp8), std::nullopt);
}

} // namespace
