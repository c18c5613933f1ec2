// Live preview on loopback, 1280×720 at 30 fps: a test picture whose frames carry their number as a
// bar code in the top rows goes through a send-only peer connection (x264, zero latency) to a
// receive-only one in the same process; each decoded frame is read back where the picture is shown
// (the video sink). Reports the frame-to-rendered-frame latency, frames lost, and the CPU time of the
// process (both peers) per second of wall time.
#include "EventLoopWait.h"
#include "session/media/CameraTrack.h"
#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <gst/video/video.h>
#include <map>
#include <mutex>
#include <sys/resource.h>

namespace {
constexpr int kBits = 16;
constexpr int kCell = 32; // pixels per bit, 32 rows high

std::mutex sentMutex;
std::map<int, qint64> sentAtNs; // frame code → steady clock when stamped
QElapsedTimer clockSince;

GstPadProbeReturn stamp(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    static int next = 0;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    gst_video_info_from_caps(&video, caps);
    gst_caps_unref(caps);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    const int code = next++ & 0xFFFF;
    auto* luma = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int row = 0; row < kCell; ++row)
        for (int bit = 0; bit < kBits; ++bit)
            std::memset(luma + row * stride + bit * kCell, (code >> bit) & 1 ? 235 : 16, kCell);
    gst_video_frame_unmap(&frame);
    std::lock_guard lock(sentMutex);
    sentAtNs[code] = clockSince.nsecsElapsed();
    return GST_PAD_PROBE_OK;
}

int readCode(const QVideoFrame& shown) {
    QVideoFrame frame(shown);
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    const uchar* luma = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    int code = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (luma[(kCell / 2) * stride + bit * kCell + kCell / 2] > 128)
            code |= 1 << bit;
    frame.unmap();
    return code;
}

GstElement* stampedSource() {
    GstElement* bin =
        gst_parse_bin_from_description("videotestsrc is-live=true pattern=ball ! "
                                       "video/x-raw,format=I420,width=1280,height=720,framerate=30/1 ! "
                                       "identity name=out",
                                       FALSE, nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstPad* pad = gst_element_get_static_pad(out, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stamp, nullptr, nullptr);
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    gst_object_unref(out);
    return bin;
}

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PreviewLatency(benchmark::State& state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        MediaPipeline::ensureInitialised();
        clockSince.start();
        auto track = std::make_shared<CameraTrack>(QStringLiteral("bench"), stampedSource(), 1280, 720, 30);
        run(track->start());
        PeerConnection receiver;
        PeerConnection sender;
        QVideoSink sink;
        receiver.renderer().setVideoSink(&sink);
        receiver.useLoopbackOnly();
        sender.useLoopbackOnly();
        receiver.addReceiveTransceiver(PreviewCodec::h264);
        QObject::connect(&receiver, &PeerConnection::iceCandidate, &sender, &PeerConnection::addIceCandidate);
        QObject::connect(&sender, &PeerConnection::iceCandidate, &receiver, &PeerConnection::addIceCandidate);
        const QString offer = run(receiver.createOffer());
        run(receiver.setLocalDescription(QStringLiteral("offer"), offer));
        run(sender.setRemoteDescription(QStringLiteral("offer"), offer));
        const int payload = PeerConnection::payloadTypeFor(offer, PreviewCodec::h264).value_or(96);
        sender.addSendTrack(
            track, PreviewCodec::h264, payload,
            PeerConnection::profileLevelIdFor(offer, payload).value_or(QStringLiteral("42e01f")));
        sender.setSenderParameters({2'500'000, 30});
        const QString answer = run(sender.createAnswer());
        run(sender.setLocalDescription(QStringLiteral("answer"), answer));
        run(receiver.setRemoteDescription(QStringLiteral("answer"), answer));

        std::vector<double> latenciesMs;
        std::map<int, bool> seen;
        bool measuring = false;
        int firstCode = -1;
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
            const qint64 now = clockSince.nsecsElapsed();
            const int code = readCode(frame);
            if (!measuring || code < 0)
                return;
            std::lock_guard lock(sentMutex);
            const auto sent = sentAtNs.find(code);
            if (sent == sentAtNs.end() || seen.count(code))
                return;
            seen[code] = true;
            if (firstCode < 0)
                firstCode = code;
            latenciesMs.push_back((now - sent->second) / 1e6);
        });
        // Warm up until the picture flows, then measure.
        runUntil([&] { return receiver.renderer().framesRendered() >= 30; }, 20000);
        measuring = true;
        const double cpuStart = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runUntil([] { return false; }, seconds * 1000);
        int lastSent = 0;
        {
            std::lock_guard lock(sentMutex);
            lastSent = sentAtNs.empty() ? 0 : sentAtNs.rbegin()->first;
        }
        const double cpu = (cpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
        measuring = false;
        std::sort(latenciesMs.begin(), latenciesMs.end());
        const auto at = [&](double q) {
            return latenciesMs.empty() ? -1.0 : latenciesMs[size_t(q * double(latenciesMs.size() - 1))];
        };
        // Frames sent during the run (the last few may still be in flight) that never showed.
        const int expected = firstCode < 0 ? 0 : lastSent - firstCode - 3;
        int dropped = 0;
        for (int code = firstCode; firstCode >= 0 && code < firstCode + expected; ++code)
            dropped += seen.count(code) ? 0 : 1;
        state.counters["median_ms"] = at(0.5);
        state.counters["p95_ms"] = at(0.95);
        state.counters["frames"] = double(latenciesMs.size());
        state.counters["dropped"] = dropped;
        state.counters["cpu_cores"] = cpu;
        sender.close();
        receiver.close();
        track->stop();
    }
}
} // namespace

BENCHMARK(BM_PreviewLatency)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
