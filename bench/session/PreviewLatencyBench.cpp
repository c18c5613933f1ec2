// Live preview on loopback, 1280×720 at 30 fps: a test picture whose frames carry their number as a
// bar code in the top rows goes through a send-only peer connection (x264, zero latency) to a
// receive-only one in the same process; each decoded frame is read back where the picture is shown
// (the video sink). Reports the frame-to-rendered-frame latency, frames lost, and the CPU time of the
// process (both peers) per second of wall time.
#include "../StampedFrames.h"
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
#include <map>
#include <mutex>
#include <sys/resource.h>

namespace {
using namespace stamped;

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
        connectLoopbackPreview(sender, receiver, track);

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
