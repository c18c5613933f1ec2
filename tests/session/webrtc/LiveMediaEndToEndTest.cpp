/*
 * Streams a synthetic camera over a real peer connection to a receiver in another process and
 * judges the result by the frames that process says it rendered. The receiver makes the offer; the
 * sender answers, and both exchange candidates as JSON lines over the standard streams. While the
 * stream runs, the tests also take a photo and a recording, switch cameras, or use the other
 * codec. The files are checked by the project's own probe and by a GStreamer tool.
 */
#include "host/probe/MediaFileChecks.h"
#include "session/capture/GStreamerCaptureEngine.h"
#include "session/media/MediaDevices.h"
#include "session/webrtc/PeerConnection.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The receiving peer in its own process, spoken to in JSON lines.
class RemoteReceiver {
public:
    explicit RemoteReceiver(bool vp8) {
        // Keeps the receiver's error output apart, so that its log text never lands among the JSON
        // lines.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            // One signal may bring several lines or only part of one. An unfinished line stays in
            // the buffer until the rest arrives.
            while (process.canReadLine()) {
                const QJsonObject message = QJsonDocument::fromJson(process.readLine()).object();
                // The kind of a message is told by its key. A new offer or status replaces the old
                // one, while candidates pile up until they can be used.
                if (message.contains(QStringLiteral("offer")))
                    offer = message.value(QStringLiteral("offer")).toString();
                else if (message.contains(QStringLiteral("candidate")))
                    candidates.append(message);
                else if (message.contains(QStringLiteral("rendered")))
                    status = message;
            }
        });
        process.start(QStringLiteral(VISTARO_WEBRTC_RECEIVER),
                      vp8 ? QStringList{QStringLiteral("--vp8")} : QStringList{});
    }
    ~RemoteReceiver() {
        // The end of its input is the receiver's cue to leave. It gets 5 s for that before it is
        // killed, and the last wait collects the killed process.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    void send(const QJsonObject& message) {
        // Compact JSON has no line breaks of its own, so the newline marks the end of exactly one
        // message.
        process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    // Gives 0 until the first status has come in, so callers can compare it right away.
    qint64 rendered() const { return status.value(QStringLiteral("rendered")).toInteger(); }

    QProcess process;
    QString offer;
    QList<QJsonObject> candidates;
    QJsonObject status;
};

// Sends the synthetic camera to a receiver process and waits for rendered frames there.
void streamTo(RemoteReceiver& receiver, PeerConnection& sender, const std::shared_ptr<CameraTrack>& track,
              PreviewCodec codec) {
    ASSERT_TRUE(waitUntil([&] { return !receiver.offer.isEmpty(); }, 10000));
    sender.useLoopbackOnly();
    // Connected before the local description is set, because that is what starts the gathering of
    // candidates. The receiver is captured by reference, so tests declare it before the sender and
    // it is destroyed after it.
    QObject::connect(
        &sender, &PeerConnection::iceCandidate, [&receiver](int mline, const QString& candidate) {
            receiver.send({{QStringLiteral("candidate"), candidate}, {QStringLiteral("mline"), mline}});
        });
    awaitTask(sender.setRemoteDescription(QStringLiteral("offer"), receiver.offer));
    // The side that answers has to use the payload numbers of the offer, so the number is looked
    // up there. None is found when the offer lacks the codec.
    const std::optional<int> payload = PeerConnection::payloadTypeFor(receiver.offer, codec);
    ASSERT_TRUE(payload);
    sender.addSendTrack(
        track, codec, *payload,
        PeerConnection::profileLevelIdFor(receiver.offer, *payload).value_or(QStringLiteral("42e01f")));
    // The track is added first, since the answer describes what this side sends: with it, the
    // media line reads sendonly.
    const QString answer = awaitTask(sender.createAnswer());
    EXPECT_TRUE(answer.contains(QStringLiteral("a=sendonly"))) << answer.toStdString();
    awaitTask(sender.setLocalDescription(QStringLiteral("answer"), answer));
    receiver.send({{QStringLiteral("answer"), answer}});
    // Candidates that came along with the offer were held back until now, as a peer connection
    // takes them only once it has the remote description.
    for (const auto& candidate : receiver.candidates)
        sender.addIceCandidate(candidate.value(QStringLiteral("mline")).toInt(),
                               candidate.value(QStringLiteral("candidate")).toString());
}

// The sender's "outbound-rtp" entry once its frames and packets both passed `count`, or the last one
// read when the limit passed (nothing when the report never had one).
std::optional<RtcStatsEntry> outboundOnceBeyond(PeerConnection& sender, qint64 count, int limitMs) {
    std::optional<RtcStatsEntry> outbound;
    const QDeadlineTimer deadline(limitMs);
    while (true) {
        const QList<RtcStatsEntry> stats = awaitTask(sender.getStats());
        const auto found = std::find_if(stats.begin(), stats.end(), [](const RtcStatsEntry& entry) {
            return entry.type == QStringLiteral("outbound-rtp");
        });
        // A report without the entry does not erase the one found earlier.
        if (found != stats.end())
            outbound = *found;
        const auto beyond = [&](const char* name) {
            // A missing counter converts to 0 and so counts as not yet beyond.
            return outbound && outbound->values.value(QLatin1String(name)).toLongLong() > count;
        };
        // The deadline is looked at after a report was read, so even a very short limit gives one
        // reading.
        if ((beyond("framesEncoded") && beyond("packetsSent")) || deadline.hasExpired())
            return outbound;
        // The condition never holds, so this is simply a pause of 100 ms between reports.
        waitUntil([] { return false; }, 100);
    }
}

class LiveMediaEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        MediaDevices::setSyntheticCameraCount(3);
        stream = awaitTask(MediaDevices::getUserMedia({QStringLiteral("synthetic-1"), 1280, 720, 30, true}));
        track = stream->videoTracks().front();
    }
    // The camera switching test has already disposed this stream by then, so dispose() has to bear
    // a second call.
    void TearDown() override { stream->dispose(); }

    std::shared_ptr<MediaStream> stream;
    std::shared_ptr<CameraTrack> track;
};

TEST_F(LiveMediaEndToEndTest, SyntheticCameraReachesAReceiverProcessAndCapturesPassTheProbe) {
    RemoteReceiver receiver(false);
    PeerConnection sender;
    streamTo(receiver, sender, track, PreviewCodec::h264);
    ASSERT_TRUE(waitUntil([&] { return receiver.rendered() >= 30; }, 20000))
        << QJsonDocument(receiver.status).toJson().toStdString();
    EXPECT_EQ(receiver.status.value(QStringLiteral("width")).toInt(), 1280);
    EXPECT_EQ(sender.connectionState(), QStringLiteral("connected"));

    // The receiver may have rendered every frame encoded so far: the sender's report passes 30 soon.
    const std::optional<RtcStatsEntry> outbound = outboundOnceBeyond(sender, 30, 20000);
    ASSERT_TRUE(outbound);
    EXPECT_GT(outbound->values.value(QStringLiteral("framesEncoded")).toLongLong(), 30);
    EXPECT_GT(outbound->values.value(QStringLiteral("packetsSent")).toLongLong(), 30);

    // A photo and a 5 s recording from the same live camera, while it streams.
    QTemporaryDir dir;
    GStreamerCaptureEngine engine;
    // The engine is tied to the track that is being sent, and the handle stands for it in every
    // later capture call.
    const QString handle = awaitTask(engine.attach(track->id()));
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    awaitTask(engine.photo(handle, {photo, 1280, 1280, 92}));
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    awaitTask(engine.startRecording(handle, {video, 1280, 720, 30, 4000000}));
    const qint64 renderedBefore = receiver.rendered();
    // A plain wait of 5 s that gives the recording its length.
    waitUntil([] { return false; }, 5000);
    const CaptureResult recorded =
        awaitTask(engine.stopRecording(handle, {dir.filePath(QStringLiteral("poster.jpg")), 85}));
    // The preview flows on after the capture calls.
    const qint64 renderedAfter = receiver.rendered();
    // Counts from after the stop call, so frames rendered during the recording cannot satisfy it.
    // The earlier count is only printed on failure.
    EXPECT_TRUE(waitUntil([&] { return receiver.rendered() > renderedAfter + 15; }, 10000))
        << renderedBefore << " " << renderedAfter;

    const auto photoFacts = MediaFileChecks::probeJpegFile(photo);
    ASSERT_TRUE(photoFacts);
    EXPECT_EQ(photoFacts->value(QStringLiteral("width")).toInteger(), 1280);
    const auto posterFacts = MediaFileChecks::probeJpegFile(dir.filePath(QStringLiteral("poster.jpg")));
    ASSERT_TRUE(posterFacts);
    EXPECT_LE(posterFacts->value(QStringLiteral("width")).toInteger(), 640);
    const auto videoFacts = MediaFileChecks::probeMp4File(video);
    ASSERT_TRUE(videoFacts);
    EXPECT_EQ(videoFacts->value(QStringLiteral("width")).toInteger(), 1280);
    EXPECT_FALSE(videoFacts->value(QStringLiteral("hasAudio")).toBool());
    const qint64 durationMs = videoFacts->value(QStringLiteral("durationMs")).toInteger();
    // About five seconds; on a heavily loaded machine the encoder may lag and the stop call come late,
    // so the bounds are wide. What must hold exactly is that the file says what the engine reported.
    EXPECT_GE(durationMs, 2500);
    EXPECT_LE(durationMs, 10000);
    // A missing duration counts as 0 and fails, since the file is at least 2500 ms long.
    EXPECT_NEAR(recorded.durationMs.value_or(0), durationMs, 250);

    for (const QString& file : {photo, video}) {
        QProcess discoverer;
        discoverer.start(QStringLiteral("gst-discoverer-1.0"), {file});
        // Also false when the tool cannot be started, so gst-discoverer-1.0 has to be on the path.
        ASSERT_TRUE(discoverer.waitForFinished(30000));
        EXPECT_EQ(discoverer.exitCode(), 0) << file.toStdString();
        const QString facts = QString::fromUtf8(discoverer.readAllStandardOutput());
        EXPECT_TRUE(facts.contains(file.endsWith(QStringLiteral(".mp4")) ? QStringLiteral("H.264")
                                                                         : QStringLiteral("JPEG")))
            << facts.toStdString();
    }
}

TEST_F(LiveMediaEndToEndTest, SwitchingCamerasWhileLiveKeepsThePreviewFlowing) {
    RemoteReceiver receiver(false);
    PeerConnection sender;
    streamTo(receiver, sender, track, PreviewCodec::h264);
    ASSERT_TRUE(waitUntil([&] { return receiver.rendered() >= 10; }, 20000));

    // The third synthetic camera is 640×480: the receiver sees the new size without renegotiation.
    auto other = awaitTask(MediaDevices::getUserMedia({QStringLiteral("synthetic-3"), 1280, 720, 30, true}));
    // The sender moves to the new track before the old stream is disposed, so it is never left
    // with a camera that has stopped.
    sender.replaceTrack(other->videoTracks().front());
    stream->dispose();
    EXPECT_TRUE(
        waitUntil([&] { return receiver.status.value(QStringLiteral("width")).toInt() == 640; }, 15000))
        << QJsonDocument(receiver.status).toJson().toStdString();
    // Taken once the new size has arrived, so the 15 further frames come from the second camera.
    const qint64 switched = receiver.rendered();
    EXPECT_TRUE(waitUntil([&] { return receiver.rendered() > switched + 15; }, 10000));
    // TearDown only knows the first stream. The checks above are EXPECT and not ASSERT, so this
    // line is reached even when they fail.
    other->dispose();
}

TEST_F(LiveMediaEndToEndTest, Vp8PreviewReachesTheReceiver) {
    RemoteReceiver receiver(true);
    PeerConnection sender;
    // The codec is chosen on both sides: the receiver must offer VP8 for streamTo to find its
    // payload number.
    streamTo(receiver, sender, track, PreviewCodec::vp8);
    EXPECT_TRUE(waitUntil([&] { return receiver.rendered() >= 15; }, 20000))
        << QJsonDocument(receiver.status).toJson().toStdString();
}

} // namespace
