// The preview's anchor: the least a two-process H.264 preview on loopback needs, timed as the session
// benchmark times the program (bench/session/HostSessionBench, its sink figures). A sender process
// runs videotestsrc ! x264enc (zero latency) ! rtph264pay ! udpsink, its frames stamped as the
// synthetic cameras stamp theirs (MediaDevices::stampFramesAt: a bar code of the frame number and the
// CLOCK_MONOTONIC time); this process runs udpsrc ! rtph264depay ! avdec_h264 ! appsink and reads the
// stamp of each decoded frame where the sink hands it over. No WebRTC, no session, no renderer; the
// encoder's size, rate and bit rate are the program's (3 Mbit/s at 1280×720, 6 at 1920×1080).
// Reported per size: median and p95 from stamp to sink, frames received and lost (stamped frames that
// never arrived), and the sender's CPU.
//   bench_anchors_BarePipelineBench   (VISTARO_PREVIEW_SECONDS: seconds measured per size, default 60)
#include "../PreviewSeconds.h"
#include "../StampTally.h"
#include "../session/EventLoopWait.h"
#include "../session/ProcessCpu.h"
#include "session/media/MediaDevices.h"
#include "session/media/MediaPipeline.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <mutex>

namespace {

constexpr const char* kSendOption = "--send";

QByteArray senderDescription(int width, int height, int port) {
    const int kbits = height > 720 ? 6000 : 3000;
    return QStringLiteral("videotestsrc is-live=true pattern=smpte ! "
                          "video/x-raw,format=I420,width=%1,height=%2,framerate=30/1 ! identity name=stamp ! "
                          "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=60 bitrate=%3 ! "
                          "video/x-h264,profile=constrained-baseline ! "
                          "rtph264pay config-interval=-1 aggregate-mode=zero-latency pt=96 ! "
                          "udpsink host=127.0.0.1 port=%4 sync=false")
        .arg(width)
        .arg(height)
        .arg(kbits)
        .arg(port)
        .toUtf8();
}

QByteArray receiverDescription(int port) {
    return QStringLiteral(
               "udpsrc address=127.0.0.1 port=%1 "
               "caps=\"application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=96\" ! "
               "rtph264depay ! avdec_h264 ! appsink name=frames sync=false max-buffers=1 drop=true")
        .arg(port)
        .toUtf8();
}

GstElement* parse(const QByteArray& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot build %s: %s\n", description.constData(), error ? error->message : "");
        g_clear_error(&error);
    }
    return pipeline;
}

// The sender process: runs until it is killed.
int runSender(int width, int height, int port) {
    MediaPipeline::ensureInitialised();
    GstElement* element = parse(senderDescription(width, height, port));
    if (!element)
        return 1;
    MediaPipeline pipeline(element);
    GstElement* stamp = pipeline.byName("stamp");
    GstPad* pad = gst_element_get_static_pad(stamp, "src");
    MediaDevices::stampFramesAt(pad);
    gst_object_unref(pad);
    QObject::connect(&pipeline, &MediaPipeline::failed, [](const QString& message) {
        std::fprintf(stderr, "sender failed: %s\n", qPrintable(message));
        QCoreApplication::exit(1);
    });
    if (!pipeline.play())
        return 1;
    return QCoreApplication::exec();
}

int freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The stamps read at the sink, from GStreamer's streaming thread.
class SinkStamps {
public:
    void received(GstSample* sample) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstVideoInfo video;
        if (!caps || !gst_video_info_from_caps(&video, caps))
            return;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &video, gst_sample_get_buffer(sample), GST_MAP_READ))
            return;
        const auto stamp =
            MediaDevices::readFrameStamp(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                                         GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame));
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        gst_video_frame_unmap(&frame);
        if (!stamp)
            return;
        const quint32 now = MediaDevices::monotonicMicros32();
        std::lock_guard lock(mutex_);
        width_ = width;
        tally_.add(*stamp, now);
    }

    int framesSeen() {
        std::lock_guard lock(mutex_);
        return tally_.received();
    }
    int frameWidth() {
        std::lock_guard lock(mutex_);
        return width_;
    }
    void restart() {
        std::lock_guard lock(mutex_);
        tally_.clear();
    }
    void report(benchmark::State& state) {
        std::lock_guard lock(mutex_);
        state.counters["sink_median_ms"] = tally_.latencyMs(0.5);
        state.counters["sink_p95_ms"] = tally_.latencyMs(0.95);
        state.counters["lost"] = tally_.lost();
        state.counters["received"] = tally_.received();
    }

private:
    std::mutex mutex_;
    StampTally tally_;
    int width_ = 0;
};

void BM_BarePipeline(benchmark::State& state) {
    const int height = int(state.range(0));
    const int width = height * 16 / 9;
    const int seconds = int(state.range(1));
    for (auto _ : state) {
        MediaPipeline::ensureInitialised();
        const int port = freeUdpPort();
        GstElement* element = parse(receiverDescription(port));
        if (!element) {
            state.SkipWithError("the receiver cannot be built");
            return;
        }
        MediaPipeline receiver(element);
        SinkStamps stamps;
        GstElement* sink = receiver.byName("frames");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
            GstSample* sample = gst_app_sink_pull_sample(appsink);
            if (sample) {
                static_cast<SinkStamps*>(data)->received(sample);
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &stamps, nullptr);
        if (!receiver.play()) {
            state.SkipWithError("the receiver does not play");
            return;
        }
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kSendOption), QString::number(width), QString::number(height),
                      QString::number(port)});
        if (!runUntil([&] { return stamps.framesSeen() >= 90 && stamps.frameWidth() == width; }, 30000)) {
            state.SkipWithError("no stamped frames of the expected size arrived");
            sender.kill();
            sender.waitForFinished();
            return;
        }
        // Settled as the session benchmark lets its preview settle.
        runUntil([] { return false; }, 3000);
        stamps.restart();
        const double cpuBefore = processCpuSeconds(sender.processId());
        QElapsedTimer wall;
        wall.start();
        runUntil([] { return false; }, seconds * 1000);
        state.counters["sender_cpu_cores"] =
            (processCpuSeconds(sender.processId()) - cpuBefore) / (double(wall.elapsed()) / 1000);
        stamps.report(state);
        sender.kill();
        sender.waitForFinished();
        receiver.stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], kSendOption) == 0)
        return runSender(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    benchmark::RegisterBenchmark("BM_BarePipeline", BM_BarePipeline)
        ->Args({720, previewSeconds()})
        ->Args({1080, previewSeconds()})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
