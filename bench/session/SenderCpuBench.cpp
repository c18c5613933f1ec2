// The CPU that one outgoing preview stream costs the sending process, 1280×720 at 30 fps: a camera
// track feeds a send-only peer connection (2.5 Mbit/s; x264 with zero-latency tuning, or VP8 at its
// real-time deadline) whose receiver runs in a process of its own on loopback, so that only the
// sender's work is counted (getrusage of this process; the receiver's share is read from /proc and
// reported apart). The same camera with nothing but its preview output (no encoder, no connection)
// gives what the picture source alone costs, so that the encoder-and-send share is the difference.
//
// Pictures: 0 is the synthetic camera of `--synthetic-camera` (still test bars with a frame counter
// and a clock, cheap to encode); 1 is a test picture panning sideways across the whole frame, closer
// to what a real camera makes the encoder do.
#include "EventLoopWait.h"
#include "ProcessCpu.h"
#include "session/media/CameraTrack.h"
#include "session/media/MediaDevices.h"
#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <sys/resource.h>

namespace {

enum Picture { kSyntheticCamera = 0, kPanningPicture = 1 };
enum Codec { kH264 = 0, kVp8 = 1 };

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}

double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The camera under test, open and delivering frames.
struct Camera {
    std::shared_ptr<MediaStream> stream; // the synthetic camera's request, kept alive
    std::shared_ptr<CameraTrack> track;
    ~Camera() {
        if (stream)
            stream->dispose();
        else if (track)
            track->stop();
    }
};

std::unique_ptr<Camera> openCamera(int picture) {
    auto camera = std::make_unique<Camera>();
    if (picture == kSyntheticCamera) {
        MediaDevices::setSyntheticCameraCount(1);
        camera->stream =
            run(MediaDevices::getUserMedia({QStringLiteral("synthetic-1"), 1280, 720, 30, true}));
        camera->track = camera->stream->videoTracks().front();
        return camera;
    }
    MediaPipeline::ensureInitialised();
    GstElement* bin = gst_parse_bin_from_description(
        "videotestsrc is-live=true do-timestamp=true pattern=smpte horizontal-speed=8 ! "
        "video/x-raw,format=I420,width=1280,height=720,framerate=30/1,pixel-aspect-ratio=1/1 ! identity "
        "name=out",
        FALSE, nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstPad* pad = gst_element_get_static_pad(out, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    gst_object_unref(out);
    camera->track = std::make_shared<CameraTrack>(QStringLiteral("panning"), bin, 1280, 720, 30);
    run(camera->track->start());
    return camera;
}

// The receiving peer (tests/session/webrtc/peer) in its own process, spoken to in JSON lines.
class ReceiverProcess {
public:
    ReceiverProcess(const QString& program, PreviewCodec codec) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QJsonObject message = QJsonDocument::fromJson(process_.readLine()).object();
                if (message.contains(QStringLiteral("offer")))
                    offer = message.value(QStringLiteral("offer")).toString();
                else if (message.contains(QStringLiteral("candidate")))
                    candidate(message);
                else if (message.contains(QStringLiteral("rendered")))
                    rendered = message.value(QStringLiteral("rendered")).toInteger();
            }
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program,
                       codec == PreviewCodec::vp8 ? QStringList{QStringLiteral("--vp8")} : QStringList{});
    }
    ~ReceiverProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    void send(const QJsonObject& message) {
        process_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    // Hands every candidate so far, and each later one, to the sender.
    void deliverCandidates(PeerConnection& sender) {
        target_ = &sender;
        for (const QJsonObject& message : std::exchange(early_, {}))
            candidate(message);
    }
    qint64 pid() const { return process_.processId(); }

    QString offer;
    qint64 rendered = 0;

private:
    void candidate(const QJsonObject& message) {
        if (!target_) {
            early_.append(message);
            return;
        }
        target_->addIceCandidate(message.value(QStringLiteral("mline")).toInt(),
                                 message.value(QStringLiteral("candidate")).toString());
    }

    QProcess process_;
    PeerConnection* target_ = nullptr;
    QList<QJsonObject> early_;
};

// The picture source alone: the camera track with its preview output taken by a consumer that only
// counts, as the sender's would be taken.
void BM_PictureSourceOnly(benchmark::State& state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        const auto camera = openCamera(int(state.range(1)));
        std::atomic<qint64> frames{0};
        const int token =
            camera->track->addPreviewConsumer([&frames](const SampleRef&) { frames.fetch_add(1); });
        runUntil([&] { return frames.load() >= 30; }, 10000);
        const qint64 framesBefore = frames.load();
        const double cpuBefore = ownCpuSeconds();
        runUntil([] { return false; }, seconds * 1000);
        const double cpu = ownCpuSeconds() - cpuBefore;
        camera->track->removePreviewConsumer(token);
        state.counters["source_cores"] = cpu / seconds;
        state.counters["preview_fps"] = double(frames.load() - framesBefore) / seconds;
    }
}

// The whole sending side: source, encoder, payloader and the peer connection's transport.
void BM_SenderOneStream(benchmark::State& state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        const auto camera = openCamera(int(state.range(1)));
        const PreviewCodec codec = state.range(2) == kVp8 ? PreviewCodec::vp8 : PreviewCodec::h264;
        ReceiverProcess receiver(QStringLiteral(VISTARO_WEBRTC_RECEIVER), codec);
        if (!runUntil([&] { return !receiver.offer.isEmpty(); }, 10000)) {
            state.SkipWithError("the receiver made no offer");
            break;
        }
        PeerConnection sender;
        sender.useLoopbackOnly();
        QObject::connect(&sender, &PeerConnection::iceCandidate, [&receiver](int mline, const QString& line) {
            receiver.send({{QStringLiteral("candidate"), line}, {QStringLiteral("mline"), mline}});
        });
        run(sender.setRemoteDescription(QStringLiteral("offer"), receiver.offer));
        const int payload = PeerConnection::payloadTypeFor(receiver.offer, codec).value_or(96);
        sender.addSendTrack(
            camera->track, codec, payload,
            PeerConnection::profileLevelIdFor(receiver.offer, payload).value_or(QStringLiteral("42e01f")));
        sender.setSenderParameters({2'500'000, 30});
        const QString answer = run(sender.createAnswer());
        run(sender.setLocalDescription(QStringLiteral("answer"), answer));
        receiver.send({{QStringLiteral("answer"), answer}});
        receiver.deliverCandidates(sender);
        if (!runUntil([&] { return receiver.rendered >= 30; }, 20000)) {
            state.SkipWithError("no picture reached the receiver");
            break;
        }
        const qint64 encodedBefore = sender.framesEncoded();
        const qint64 renderedBefore = receiver.rendered;
        const double cpuBefore = ownCpuSeconds();
        const double receiverBefore = processCpuSeconds(receiver.pid());
        runUntil([] { return false; }, seconds * 1000);
        const double cpu = ownCpuSeconds() - cpuBefore;
        const double receiverCpu = processCpuSeconds(receiver.pid()) - receiverBefore;
        state.counters["sender_cores"] = cpu / seconds;
        state.counters["receiver_cores"] = receiverCpu / seconds;
        state.counters["encoded_fps"] = double(sender.framesEncoded() - encodedBefore) / seconds;
        state.counters["rendered_fps"] = double(receiver.rendered - renderedBefore) / seconds;
        sender.close();
    }
}

} // namespace

// Arguments: seconds measured, picture.
BENCHMARK(BM_PictureSourceOnly)
    ->Args({30, kSyntheticCamera})
    ->Args({30, kPanningPicture})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// Arguments: seconds measured, picture, codec.
BENCHMARK(BM_SenderOneStream)
    ->ArgsProduct({{30}, {kSyntheticCamera, kPanningPicture}, {kH264, kVp8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
