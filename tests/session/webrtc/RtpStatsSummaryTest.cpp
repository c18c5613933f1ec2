/*
 * Feeds hand-built WebRTC statistics reports to `summarizeRtpStats` and checks the three things
 * that come out: a log line, an ordered list of fields, and a map of counters for the next call.
 * That map is passed from one call to the next and its keys start with `tx.` or `rx.` by
 * direction, so the order of the calls within a test decides which rates appear. The lookup of the
 * video entry and the readers for numbers and state names are tested directly, each from a table
 * or a few literals.
 */
#include "session/webrtc/RtpStatsSummary.h"

#include <gtest/gtest.h>

namespace {

using Fields = QList<QPair<QString, QVariant>>;
using Previous = QMap<QString, double>;

// The timestamp is in microseconds. Tests that don't look at intervals simply pass 1.
RtcStatsEntry entry(const QString& id, const QString& type, double timestampUs, const QVariantMap& values) {
    return {id, type, timestampUs, values};
}

// A sender's report in the shape webrtcbin gives it (numbers of several types, a text value), with
// the counters at `seconds`.
QList<RtcStatsEntry> senderReport(double seconds, qulonglong bytes, qint64 frames, double encodeTime,
                                  int qpSum) {
    // Two reports made for 1 and 6 seconds lie 5,000,000 microseconds apart, which the summary has
    // to turn back into a five-second interval.
    const double at = seconds * 1'000'000;
    // Some entries are there to be passed over. The inbound video entry comes before the outbound
    // one, and pair-0 is nominated and listed first although the transport names pair-1. A summary
    // that took the first match would print the wrong counters or pair.
    return {
        entry("pc", "peer-connection", at, {}),
        entry("codec-1", "codec", at,
              {{"mimeType", "video/H264"}, {"sdpFmtpLine", "packetization-mode=1; profile-level-id=42e01f"}}),
        entry("in-1", "inbound-rtp", at, {{"kind", "video"}, {"bytesReceived", 10}, {"framesDecoded", 0}}),
        entry("out-1", "outbound-rtp", at,
              {{"kind", "video"},
               {"codecId", "codec-1"},
               {"packetsSent", 900u},
               {"bytesSent", bytes},
               {"framesEncoded", frames},
               {"frameWidth", 1280},
               {"frameHeight", 720},
               {"framesPerSecond", 29.5},
               {"encoderImplementation", "x264enc"},
               {"totalEncodeTime", encodeTime},
               {"qpSum", QString::number(qpSum)},
               {"remoteId", "ignored"}}),
        entry("transport-1", "transport", at, {{"selectedCandidatePairId", "pair-1"}}),
        entry("pair-0", "candidate-pair", at, {{"nominated", true}, {"localCandidateId", "local-0"}}),
        entry("pair-1", "candidate-pair", at,
              {{"state", "succeeded"},
               {"currentRoundTripTime", 0.004},
               {"availableOutgoingBitrate", 2500000},
               {"localCandidateId", "local-1"}}),
        entry("local-1", "local-candidate", at, {{"protocol", "udp"}, {"candidateType", "host"}}),
    };
}

// Both RTP entries miss on one count: the inbound one is video but has the wrong direction, the
// outbound one is audio. A codec entry that names a video type doesn't make up for that.
TEST(RtpStatsSummaryTest, WithoutAVideoRtpEntryTheSummaryIsMissing) {
    const QList<RtcStatsEntry> report{
        entry("in", "inbound-rtp", 1, {{"kind", "video"}, {"framesDecoded", 5}}),
        entry("audio", "outbound-rtp", 1, {{"kind", "audio"}, {"packetsSent", 5}}),
        entry("codec", "codec", 1, {{"mimeType", "video/H264"}}),
    };
    Previous previous{{"tx.bytesSent", 7}};
    const RtpStatsSummary summary = summarizeRtpStats(report, true, previous);
    EXPECT_TRUE(summary.fields.isEmpty());
    EXPECT_EQ(summary.text, "rtp=missing");
    // A pass without video must leave the counters as they were, so that the next pass with video
    // still has something to subtract from.
    EXPECT_EQ(previous, (Previous{{"tx.bytesSent", 7}}));
    EXPECT_EQ(summarizeRtpStats({}, false, previous).text, "rtp=missing");
}

TEST(RtpStatsSummaryTest, TheSecondPassAddsRatesOverTheInterval) {
    Previous previous;
    // With an empty map there is no interval, so actualMbps and intervalFps are absent. The
    // per-frame values are still given, from the totals: 1.0 s over 100 frames is 10 ms, and 2500
    // qp over 100 frames is 25.
    const RtpStatsSummary first =
        summarizeRtpStats(senderReport(1, 1'000'000, 100, 1.0, 2500), true, previous);
    // The space after the semicolon in the fmtp value is dropped, so a space in this line comes
    // only after a comma. The route ends in unknown because local-1 has no networkType.
    EXPECT_EQ(first.text,
              "codec=video/H264, fmtp=packetization-mode=1;profile-level-id=42e01f, packetsSent=900, "
              "bytesSent=1000000, framesEncoded=100, framesPerSecond=29.5, frameWidth=1280, "
              "frameHeight=720, encoderImplementation=x264enc, encodeMsPerFrame=10.00, qpPerFrame=25.00, "
              "pairState=succeeded, currentRoundTripTime=0.004, availableOutgoingBitrate=2500000, "
              "route=udp/host/unknown");
    // The fields are a list, so their order is checked too. The codec loses its "video/" prefix
    // and the round trip of 0.004 s becomes 4 ms. The sender's report has no freezes or losses,
    // yet both fields stay, with null values.
    EXPECT_EQ(first.fields, (Fields{{"hasVideo", true},
                                    {"size", "1280x720"},
                                    {"fps", 29.5},
                                    {"codec", "H264"},
                                    {"rttMs", 4.0},
                                    {"freezes", QVariant()},
                                    {"lost", QVariant()}}));
    EXPECT_EQ(previous, (Previous{{"tx.timestampUs", 1'000'000},
                                  {"tx.bytesSent", 1'000'000},
                                  {"tx.framesEncoded", 100},
                                  {"tx.totalEncodeTime", 1.0},
                                  {"tx.qpSum", 2500}}));

    // Five seconds on: 3,125,000 bytes are 5 Mbit/s; 150 frames are 30 a second, 1.2 s of encoding
    // is 8 ms a frame, 3000 more qp is 20 a frame.
    const RtpStatsSummary second =
        summarizeRtpStats(senderReport(6, 4'125'000, 250, 2.2, 5500), true, previous);
    // The per-frame values must now come from the differences. Taken from the totals they would be
    // 2.2 s / 250 = 8.80 ms and 5500 / 250 = 22.00 qp, so this text tells the two ways apart.
    // framesPerSecond remains the reported 29.5 beside the computed 30.00.
    EXPECT_TRUE(
        second.text.contains("framesEncoded=250, framesPerSecond=29.5, frameWidth=1280, frameHeight=720, "
                             "encoderImplementation=x264enc, actualMbps=5.00, intervalFps=30.00, "
                             "encodeMsPerFrame=8.00, qpPerFrame=20.00, pairState=succeeded"))
        << second.text.toStdString();
    EXPECT_EQ(previous.value("tx.timestampUs"), 6'000'000);
    EXPECT_EQ(previous.value("tx.framesEncoded"), 250);
}

// Each counter is judged by itself: one that fell loses its own rate, without taking away the
// rates of the others.
TEST(RtpStatsSummaryTest, CountersGoingDownOrAClockStandingStillGiveNoRate) {
    // The byte count is a QVariant so that one call can pass it as text. The video kind comes from
    // mediaType, in capitals, as there is no kind value.
    auto receiverReport = [](double seconds, const QVariant& bytes, qint64 frames) {
        return QList<RtcStatsEntry>{
            entry("in", "inbound-rtp", seconds * 1'000'000,
                  {{"mediaType", "VIDEO"}, {"bytesReceived", bytes}, {"framesDecoded", frames}})};
    };
    Previous previous;
    // Only the map matters here; it is the starting point for the next call.
    summarizeRtpStats(receiverReport(1, 5'000'000, 300), false, previous);
    // A new stream: fewer bytes than before, yet more frames.
    const QString fresh = summarizeRtpStats(receiverReport(6, 1000, 330), false, previous).text;
    // Bytes fell from 5,000,000 to 1000, so there is no actualMbps. Frames rose by 30 in 5 s,
    // which gives 6.00.
    EXPECT_EQ(fresh, "codec=unknown, bytesReceived=1000, framesDecoded=330, intervalFps=6.00");
    // The same timestamp again: no interval at all. Per-frame values need their own counters.
    const QString still = summarizeRtpStats(receiverReport(6, "2000", 400), false, previous).text;
    // Frames rose from 330 to 400, but over zero seconds, so no rate may be computed.
    EXPECT_EQ(still, "codec=unknown, bytesReceived=2000, framesDecoded=400");
    // The counter is stored even when no rate came of it, and the text "2000" is stored as a
    // number.
    EXPECT_EQ(previous.value("rx.bytesReceived"), 2000);
    EXPECT_FALSE(previous.contains("tx.timestampUs"));
}

// Here the codec entry names its type under "codec" instead of "mimeType". From the totals, 0.25 s
// of decoding over 50 frames is 5 ms, and 1.5 s of buffer delay over 50 emitted frames is 30 ms.
TEST(RtpStatsSummaryTest, InboundPerFrameValuesAndFields) {
    const QList<RtcStatsEntry> report{
        entry("codec", "codec", 1, {{"codec", "video/VP8"}}),
        entry("in", "inbound-rtp", 1,
              {{"codecId", "codec"},
               {"framesDecoded", 50},
               {"totalDecodeTime", 0.25},
               {"jitterBufferDelay", 1.5},
               {"jitterBufferEmittedCount", 50},
               {"frameWidth", 640},
               {"frameHeight", 0},
               {"freezeCount", 2},
               {"packetsLost", "3"},
               {"powerEfficientDecoder", false}}),
    };
    Previous previous;
    const RtpStatsSummary summary = summarizeRtpStats(report, false, previous);
    EXPECT_EQ(summary.text,
              "codec=video/VP8, packetsLost=3, framesDecoded=50, frameWidth=640, frameHeight=0, "
              "freezeCount=2, powerEfficientDecoder=false, decodeMsPerFrame=5.00, jitterBufferMs=30.00");
    // A height of 0 gives no size field, and without a candidate pair there is no rttMs field.
    // These are left out altogether, while an unknown fps stays in the list as null. The loss
    // count given as text arrives as 3.0.
    EXPECT_EQ(
        summary.fields,
        (Fields{{"hasVideo", true}, {"fps", QVariant()}, {"codec", "VP8"}, {"freezes", 2.0}, {"lost", 3.0}}));
}

// Without a name from the transport, the nominated pair wins over the one listed before it and
// over the one that succeeded. Once a name is given it alone counts, even if it leads nowhere.
TEST(RtpStatsSummaryTest, TheCandidatePairFallsBackToANominatedOne) {
    auto withPairs = [](const QVariantMap& transport) {
        return QList<RtcStatsEntry>{
            entry("out", "outbound-rtp", 1, {{"framesSent", 1}}),
            entry("transport", "transport", 1, transport),
            entry("plain", "candidate-pair", 1, {{"state", "waiting"}, {"selected", "true"}}),
            entry("nominated", "candidate-pair", 1,
                  {{"nominated", true}, {"currentRoundTripTime", "0.010"}, {"localCandidateId", "gone"}}),
            entry("chosen", "candidate-pair", 1, {{"state", "succeeded"}, {"localCandidateId", "relay"}}),
            entry("relay", "local-candidate", 1,
                  {{"protocol", "udp"}, {"candidateType", "relay"}, {"networkType", "wifi"}}),
        };
    };
    Previous previous;
    const RtpStatsSummary fallback = summarizeRtpStats(withPairs({}), true, previous);
    // The nominated pair has no state and its local candidate isn't in the report, so both show as
    // unknown. The text keeps the round trip as written, 0.010, while the field holds 10.0 ms. An
    // unknown codec appears in the text but not among the fields.
    EXPECT_EQ(fallback.text, "codec=unknown, framesSent=1, pairState=unknown, currentRoundTripTime=0.010, "
                             "route=unknown/unknown/unknown");
    EXPECT_EQ(fallback.fields, (Fields{{"hasVideo", true},
                                       {"fps", QVariant()},
                                       {"rttMs", 10.0},
                                       {"freezes", QVariant()},
                                       {"lost", QVariant()}}));
    EXPECT_EQ(summarizeRtpStats(withPairs({{"selectedCandidatePairId", "chosen"}}), true, previous).text,
              "codec=unknown, framesSent=1, pairState=succeeded, route=udp/relay/wifi");
    // A named pair that is not in the report is no pair at all.
    EXPECT_EQ(summarizeRtpStats(withPairs({{"selectedCandidatePairId", "elsewhere"}}), true, previous).text,
              "codec=unknown, framesSent=1");
}

TEST(RtpStatsSummaryTest, VideoEntriesAreFoundByKindOrByTheirFrames) {
    // A frame counter of the matching direction makes an entry video even when its kind says
    // audio, and its presence is enough: a value of 0 counts.
    const struct {
        const char* name;
        QVariantMap values;
        bool outbound;
        bool video;
    } cases[] = {
        {"kind in capitals", {{"kind", "Video"}}, true, true},
        {"media type without kind", {{"mediaType", "video"}}, false, true},
        {"kind wins over media type", {{"kind", "audio"}, {"mediaType", "video"}}, true, false},
        {"audio that encodes frames", {{"kind", "audio"}, {"framesEncoded", 1}}, true, true},
        {"frames sent", {{"framesSent", 0}}, true, true},
        {"frames received", {{"framesReceived", 0}}, false, true},
        {"decoded frames do not make an outbound entry video", {{"framesDecoded", 3}}, true, false},
        {"nothing", {{"packetsSent", 3}}, true, false},
    };
    for (const auto& c : cases) {
        // The second entry is video in the opposite direction. A search that ignored direction
        // would return it, which the cases expecting nothing and the check of the id would both
        // show.
        const QList<RtcStatsEntry> report{
            entry("x", c.outbound ? "outbound-rtp" : "inbound-rtp", 1, c.values),
            entry("y", c.outbound ? "inbound-rtp" : "outbound-rtp", 1, {{"kind", "video"}}),
        };
        const RtcStatsEntry* found = findVideoRtp(report, c.outbound);
        EXPECT_EQ(found != nullptr, c.video) << c.name;
        if (found) {
            EXPECT_EQ(found->id, "x") << c.name;
        }
    }
}

TEST(RtpStatsSummaryTest, NumbersAndStateNamesAreReadLeniently) {
    // The integer form cuts toward zero, so -2.9 gives -2. The text "1.5" is a number but gives
    // the integer 0, not 1. A bool is no number, although QVariant could convert it. Since 0 also
    // stands for unreadable values, only the optional form can tell them apart.
    const struct {
        QVariant value;
        std::optional<double> number;
        qint64 integer;
    } cases[] = {
        {42u, 42, 42},
        {qint64(-7), -7, -7},
        {2.9, 2.9, 2},
        {-2.9, -2.9, -2},
        {" 12 ", 12, 12},
        {"1.5", 1.5, 0},
        {"abc", std::nullopt, 0},
        {true, std::nullopt, 0},
        {QVariant(), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statNumber(c.value), c.number) << c.value.toString().toStdString();
        EXPECT_EQ(statInteger(c.value), c.integer) << c.value.toString().toStdString();
    }
    EXPECT_EQ(rtcStateName(std::nullopt), "unknown");
    EXPECT_EQ(rtcStateName(QString("connected")), "connected");
    EXPECT_EQ(rtcStateName(QString("RTCPeerConnectionState.connected")), "connected");
    // The cut is at the first dot, not the last.
    EXPECT_EQ(rtcStateName(QString("a.b.c")), "b.c");
}

} // namespace
