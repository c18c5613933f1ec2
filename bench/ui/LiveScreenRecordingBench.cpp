// The live screen while this computer's camera records: the synthetic camera opened through the
// capture engine as the local live screen opens it, its preview drawn by the live screen's frame in a
// real window, and a recording running for the whole measurement (argument 1; 0 measures the preview
// alone, for comparison). The window is asked for a new frame after every swap, as an animation
// would, so that it draws as often as it can. Reports per frame the window's frame time (from the
// start of the scene's synchronisation to the end of the swap: the work one frame costs), the
// interval between swaps, and the camera frames the preview drew. Run it under a display (xvfb-run).
#include "../Percentile.h"
#include "LiveScreenStandIn.h"
#include "session/capture/CameraService.h"
#include "session/capture/GStreamerCaptureEngine.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QQuickView>
#include <QVideoSink>
#include <benchmark/benchmark.h>
#include <mutex>

namespace {

// Opens the first camera with its preview in `sink` as the local live screen does and, when asked,
// starts a recording at the standard quality (the setting's default); the failure's text, or "".
// (The steps run in one task that catches: a task waited for that ends in an exception never returns.)
QCoro::Task<QString> openAndRecord(CameraService& service, QVideoSink* sink, bool recording,
                                   CameraService::HandlePtr& handle) {
    try {
        const QList<CameraDevice> cameras = co_await service.listCameras();
        if (cameras.isEmpty())
            co_return QStringLiteral("no camera");
        handle = co_await service.openCamera(cameras.first().id);
        handle->renderer->setVideoSink(sink);
        if (recording)
            co_await service.startCaptureRecording(handle, CaptureQuality::standard);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

QCoro::Task<QString> stopAndClose(CameraService& service, CameraService::HandlePtr handle) {
    try {
        if (handle->recording)
            co_await service.stopCaptureRecording(handle);
        co_await service.closeCamera(handle);
        co_await service.disposeCameraService();
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

void BM_LiveScreenWhileRecording(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    const int seconds = int(state.range(1));
    for (auto _ : state) {
        LiveScreenStandIn screen;
        if (const QString failure = screen.open(); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        QQuickView& view = screen.view();
        QVideoSink* sink = screen.sink();

        MediaDevices::setSyntheticCameraCount(1);
        GStreamerCaptureEngine engine;
        CameraService service(engine, screen.folder());
        CameraService::HandlePtr handle;
        const QString failure = QCoro::waitFor(openAndRecord(service, sink, recording, handle));
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        if (recording)
            screen.showRecordingState(QStringLiteral("recording"));

        std::mutex timesMutex;
        std::vector<double> frameTimesMs, intervalsMs;
        std::atomic<bool> measuring = false;
        QElapsedTimer clock;
        clock.start();
        qint64 syncStart = -1, lastSwap = -1;
        QObject::connect(
            &view, &QQuickWindow::beforeSynchronizing, &view, [&] { syncStart = clock.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &view,
            [&] {
                const qint64 now = clock.nsecsElapsed();
                if (measuring) {
                    std::lock_guard lock(timesMutex);
                    if (syncStart >= 0)
                        frameTimesMs.push_back((now - syncStart) / 1e6);
                    if (lastSwap >= 0)
                        intervalsMs.push_back((now - lastSwap) / 1e6);
                }
                lastSwap = now;
                syncStart = -1;
                QMetaObject::invokeMethod(&view, &QQuickWindow::update, Qt::QueuedConnection);
            },
            Qt::DirectConnection);

        // Past the recording's start-up, then the measured time.
        runUntil([] { return false; }, 2000);
        const qint64 framesBefore = handle->renderer->framesRendered();
        measuring = true;
        runUntil([] { return false; }, seconds * 1000);
        measuring = false;
        const qint64 cameraFrames = handle->renderer->framesRendered() - framesBefore;
        {
            std::lock_guard lock(timesMutex);
            state.counters["frame_time_median_ms"] = percentile(frameTimesMs, 0.5);
            state.counters["frame_time_p95_ms"] = percentile(frameTimesMs, 0.95);
            state.counters["frame_time_max_ms"] = percentile(frameTimesMs, 1.0);
            state.counters["interval_median_ms"] = percentile(intervalsMs, 0.5);
            state.counters["interval_p95_ms"] = percentile(intervalsMs, 0.95);
            state.counters["frames"] = double(frameTimesMs.size());
            state.counters["camera_fps"] = double(cameraFrames) / seconds;
        }
        const QString ending = QCoro::waitFor(stopAndClose(service, handle));
        if (!ending.isEmpty())
            state.SkipWithError(ending.toStdString().c_str());
    }
}

} // namespace

BENCHMARK(BM_LiveScreenWhileRecording)
    ->ArgNames({"recording", "seconds"})
    ->Args({0, 30})
    ->Args({1, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    return runQuickBenchmarks(argc, argv);
}
