// The live screen's preview, 1280×720 at 30 fps: a stamped test picture (see StampedFrames.h) goes
// through a send-only peer connection (x264, zero latency) to a receive-only one in the same process,
// whose renderer feeds the video output of the live screen's frame in a real window. A frame counts as
// shown at the first swap of the window after it reached the output; reports the latency from the
// stamp to that swap, the frames that reached the output but were never swapped, the frames that never
// reached it, and the window's frame times. Breaks the latency down per frame: stamp -> video sink,
// sink -> the scene graph's synchronisation that takes it, that -> end of rendering, and that -> swap.
// Run it under a display (xvfb-run).
#include "../Percentile.h"
#include "../StampedFrames.h"
#include "LiveScreenStandIn.h"
#include "session/media/CameraTrack.h"
#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickView>
#include <QVideoSink>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <set>

namespace {
using namespace stamped;

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}

void BM_LiveScreenLatency(benchmark::State& state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        MediaPipeline::ensureInitialised();
        clockSince.start();
        LiveScreenStandIn screen;
        if (const QString failure = screen.open(); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        QQuickView& view = screen.view();
        QVideoSink* sink = screen.sink();

        auto track = std::make_shared<CameraTrack>(QStringLiteral("bench"), stampedSource(), 1280, 720, 30);
        run(track->start());
        PeerConnection receiver;
        PeerConnection sender;
        receiver.renderer().setVideoSink(sink);
        connectLoopbackPreview(sender, receiver, track);

        // The output's newest frame not swapped yet; the swap (on the render thread) takes it.
        std::mutex pendingMutex;
        int pending = -1;
        // The frame the last synchronisation took, and each frame's moments on its way to the swap.
        int synced = -1;
        struct Stages {
            qint64 sink = -1, sync = -1, rendered = -1, swap = -1;
        };
        std::map<int, Stages> stages;
        std::vector<double> latenciesMs, frameTimesMs;
        std::set<int> arrived, swapped;
        std::atomic<bool> measuring = false;
        qint64 lastSwap = -1;
        int firstCode = -1;
        QObject::connect(sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
            const qint64 now = clockSince.nsecsElapsed();
            const int code = readCode(frame);
            if (!measuring || code < 0)
                return;
            std::lock_guard lock(pendingMutex);
            if (firstCode < 0)
                firstCode = code;
            arrived.insert(code);
            pending = code;
            stages[code].sink = now;
        });
        QObject::connect(
            &view, &QQuickWindow::afterSynchronizing, &view,
            [&] {
                const qint64 now = clockSince.nsecsElapsed();
                std::lock_guard lock(pendingMutex);
                synced = pending;
                if (measuring && synced >= 0 && stages[synced].sync < 0)
                    stages[synced].sync = now;
            },
            Qt::DirectConnection);
        QObject::connect(
            &view, &QQuickWindow::afterRendering, &view,
            [&] {
                const qint64 now = clockSince.nsecsElapsed();
                std::lock_guard lock(pendingMutex);
                if (measuring && synced >= 0 && stages[synced].rendered < 0)
                    stages[synced].rendered = now;
            },
            Qt::DirectConnection);
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &view,
            [&] {
                const qint64 now = clockSince.nsecsElapsed();
                if (!measuring)
                    return;
                std::lock_guard lock(pendingMutex);
                if (lastSwap >= 0)
                    frameTimesMs.push_back((now - lastSwap) / 1e6);
                lastSwap = now;
                if (synced >= 0 && stages[synced].rendered >= 0 && stages[synced].swap < 0)
                    stages[synced].swap = now;
                if (pending < 0 || swapped.count(pending))
                    return;
                std::lock_guard sentLock(sentMutex);
                const auto sent = sentAtNs.find(pending);
                if (sent != sentAtNs.end())
                    latenciesMs.push_back((now - sent->second) / 1e6);
                swapped.insert(pending);
            },
            Qt::DirectConnection);

        runUntil([&] { return receiver.renderer().framesRendered() >= 30; }, 20000);
        // Each stage's frames during the run, to tell where lost frames went.
        const auto counts = [&] {
            std::lock_guard lock(sentMutex);
            return std::array<qint64, 5>{qint64(sentAtNs.size()), track->framesReceived(),
                                         sender.framesEncoded(), receiver.framesDecoded(),
                                         receiver.renderer().framesRendered()};
        };
        const auto countsBefore = counts();
        measuring = true;
        runUntil([] { return false; }, seconds * 1000);
        measuring = false;
        const auto countsAfter = counts();
        const char* const countNames[] = {"count_stamped", "count_track", "count_encoded", "count_decoded",
                                          "count_to_sink"};
        for (size_t i = 0; i < countsBefore.size(); ++i)
            state.counters[countNames[i]] = double(countsAfter[i] - countsBefore[i]);
        int lastSent = 0;
        {
            std::lock_guard lock(sentMutex);
            lastSent = sentAtNs.empty() ? 0 : sentAtNs.rbegin()->first;
        }
        std::lock_guard lock(pendingMutex);
        // Frames made during the run (the last few may still be in flight).
        const int expected = firstCode < 0 ? 0 : lastSent - firstCode - 3;
        int neverArrived = 0, neverSwapped = 0;
        for (int code = firstCode; firstCode >= 0 && code < firstCode + expected; ++code) {
            neverArrived += arrived.count(code) ? 0 : 1;
            neverSwapped += arrived.count(code) && !swapped.count(code) ? 1 : 0;
        }
        state.counters["median_ms"] = percentile(latenciesMs, 0.5);
        state.counters["p95_ms"] = percentile(latenciesMs, 0.95);
        state.counters["frames"] = double(latenciesMs.size());
        state.counters["lost_before_output"] = neverArrived;
        state.counters["not_swapped"] = neverSwapped;
        state.counters["frame_time_p95_ms"] = percentile(frameTimesMs, 0.95);
        std::vector<double> toSink, toSync, toRendered, toSwap;
        {
            std::lock_guard sentLock(sentMutex);
            for (const auto& [code, at] : stages) {
                const auto sent = sentAtNs.find(code);
                if (sent == sentAtNs.end() || at.sink < 0 || at.sync < 0 || at.rendered < 0 || at.swap < 0)
                    continue;
                toSink.push_back((at.sink - sent->second) / 1e6);
                toSync.push_back((at.sync - at.sink) / 1e6);
                toRendered.push_back((at.rendered - at.sync) / 1e6);
                toSwap.push_back((at.swap - at.rendered) / 1e6);
            }
        }
        state.counters["stage_sink_ms"] = percentile(toSink, 0.5);
        state.counters["stage_sync_ms"] = percentile(toSync, 0.5);
        state.counters["stage_render_ms"] = percentile(toRendered, 0.5);
        state.counters["stage_swap_ms"] = percentile(toSwap, 0.5);
        sender.close();
        receiver.close();
        track->stop();
    }
}
} // namespace

BENCHMARK(BM_LiveScreenLatency)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    return runQuickBenchmarks(argc, argv);
}
