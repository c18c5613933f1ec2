// Webcam sessions on loopback between two processes: the real program as host (two synthetic
// cameras, 1280×720 and 1920×1080 at 30 fps), this benchmark as controller (the wire-format controller
// of the end-to-end tests) showing the preview in a Qt Quick window.
//  - Preview latency: from the moment the host's camera stamps a frame (VISTARO_SYNTHETIC_STAMP: its
//    number and CLOCK_MONOTONIC time as a bar code in the picture) to the first frame swap of this
//    window that shows it, i.e. the first swap after the window synchronised with that frame in its
//    video sink. A minute at 1280×720@30 and at 1920×1080@30: median and p95; frames lost (stamped frames
//    that never reached the sink), RTP packets lost on the way, and frames not shown (replaced in the
//    sink before a swap). VISTARO_PREVIEW_SECONDS sets the seconds measured per size.
//  - Host CPU: the host process's user and system time (/proc) over wall time, during the 720p run
//    and, as a baseline, while it runs without a session.
//  - Create request to first decoded frame, over several sessions (the offer is made before).
// Runs on a display when DISPLAY is set (run-session-bench.sh starts Xvfb), else offscreen.
#include "../Percentile.h"
#include "../PreviewSeconds.h"
#include "../StampTally.h"
#include "EventLoopWait.h"
#include "ProcessCpu.h"
#include "StampedCameras.h"
#include "e2e/controller/ProgramInstance.h"
#include "e2e/controller/TestController.h"
#include "session/media/MediaDevices.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;

quint32 monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint32(quint64(now.tv_sec) * 1000000 + quint64(now.tv_nsec) / 1000);
}

// RTP packets the receiver counts as lost so far (its inbound-rtp statistics).
QCoro::Task<double> packetsLost(ReceivingPeer& peer) {
    for (const RtcStatsEntry& entry : co_await peer.connection().getStats())
        if (entry.type == u"inbound-rtp")
            co_return entry.values.value(QStringLiteral("packetsLost")).toDouble();
    co_return 0.0;
}

// Times stamped frames from their stamp to the swap that shows them. The sink's frames arrive on
// this thread; the window synchronises and swaps on its render thread (or this one), while this
// thread waits for the synchronisation: the frame in the sink at that moment is the one shown.
class SwapLatency {
public:
    SwapLatency(QQuickWindow& window, QVideoSink& sink) {
        connections_ << QObject::connect(&sink, &QVideoSink::videoFrameChanged,
                                         [this](const QVideoFrame& frame) { received(frame); });
        connections_ << QObject::connect(
            &window, &QQuickWindow::afterSynchronizing, &window,
            [this] {
                std::lock_guard lock(mutex_);
                synced_ = latestShown_ ? std::nullopt : latest_;
            },
            Qt::DirectConnection);
        connections_ << QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                const quint32 now = monotonicMicros();
                std::lock_guard lock(mutex_);
                if (!synced_)
                    return;
                shownMs_.push_back(double(quint32(now - synced_->monotonicMicros)) / 1000.0);
                if (latest_ && latest_->frame == synced_->frame)
                    latestShown_ = true;
                synced_.reset();
            },
            Qt::DirectConnection);
    }

    ~SwapLatency() {
        for (const auto& connection : connections_)
            QObject::disconnect(connection);
    }

    int framesSeen() const { return sink_.received(); }
    int frameWidth() const { return width_; }

    // Forgets what was measured so far (the warm-up).
    void restart() {
        std::lock_guard lock(mutex_);
        shownMs_.clear();
        sink_.clear();
        notShown_ = 0;
    }

    void report(benchmark::State& state) {
        std::lock_guard lock(mutex_);
        state.counters["median_ms"] = percentile(shownMs_, 0.5);
        state.counters["p95_ms"] = percentile(shownMs_, 0.95);
        state.counters["sink_median_ms"] = sink_.latencyMs(0.5);
        state.counters["shown"] = double(shownMs_.size());
        state.counters["not_shown"] = notShown_;
        state.counters["lost"] = sink_.lost();
        state.counters["received"] = sink_.received();
    }

private:
    void received(const QVideoFrame& shown) {
        QVideoFrame frame(shown);
        if (!frame.map(QVideoFrame::ReadOnly))
            return;
        const auto stamp =
            MediaDevices::readFrameStamp(frame.bits(0), frame.bytesPerLine(0), frame.width(), frame.height());
        width_ = frame.width();
        frame.unmap();
        if (!stamp)
            return;
        const quint32 now = monotonicMicros();
        std::lock_guard lock(mutex_);
        if (latest_ && !latestShown_)
            ++notShown_;
        latest_ = stamp;
        latestShown_ = false;
        sink_.add(*stamp, now);
    }

    QList<QMetaObject::Connection> connections_;
    std::mutex mutex_;
    std::optional<MediaDevices::FrameStamp> latest_;
    bool latestShown_ = false;
    std::optional<MediaDevices::FrameStamp> synced_;
    std::vector<double> shownMs_;
    StampTally sink_;
    int notShown_ = 0;
    int width_ = 0;
};

// The host, its controller and the window, for all benchmarks.
struct Rig {
    QTemporaryDir home;
    std::unique_ptr<ProgramInstance> host;
    std::unique_ptr<TestController> controller;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QVideoSink* sink = nullptr;
};
Rig* rig = nullptr;

bool setUpRig(Rig& r, const QString& program) {
    r.host =
        std::make_unique<ProgramInstance>(ProgramInstance::Options{program, r.home.path(), stampedCameras()});
    if (!r.host->waitReady()) {
        std::fprintf(stderr, "the host did not start:\n%s\n", r.host->output().constData());
        return false;
    }
    r.controller = std::make_unique<TestController>(QStringLiteral("127.0.0.1"), r.host->port());
    if (QCoro::waitFor(r.controller->pairWith(*r.host)) != 200) {
        std::fprintf(stderr, "pairing failed:\n%s\n", r.host->output().constData());
        return false;
    }
    QQmlComponent component(&r.engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        import QtMultimedia
        Window {
            width: 1280; height: 720; visible: true; color: "black"
            VideoOutput { objectName: "video"; anchors.fill: parent }
        })",
                      QUrl());
    r.window.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!r.window) {
        std::fprintf(stderr, "no window: %s\n", qPrintable(component.errorString()));
        return false;
    }
    r.sink =
        r.window->findChild<QObject*>(QStringLiteral("video"))->property("videoSink").value<QVideoSink*>();
    return r.sink != nullptr;
}

// Ended by DELETE and given up by the host before the next one starts.
QCoro::Task<void> finish(ControllerSession& session) {
    co_await session.remove();
    const auto ended = [&] { return session.state().value(u"phase").toString() == u"ended"; };
    co_await until(ended, 20s);
    session.peer().close();
}

QCoro::Task<void> idleCpu(benchmark::State& state) {
    const double before = processCpuSeconds(rig->host->processId());
    QElapsedTimer wall;
    wall.start();
    co_await QCoro::sleepFor(20s);
    state.counters["host_cpu_cores"] =
        (processCpuSeconds(rig->host->processId()) - before) / (double(wall.elapsed()) / 1000);
}

QCoro::Task<void> createToFirstFrame(benchmark::State& state, int sessions) {
    std::vector<double> startMs;
    std::vector<double> withOfferMs;
    for (int run = 0; run < sessions; ++run) {
        auto session = rig->controller->newSession();
        std::optional<std::chrono::steady_clock::time_point> firstFrame;
        QObject::connect(&session->peer(), &ReceivingPeer::firstFrame,
                         [&] { firstFrame = std::chrono::steady_clock::now(); });
        const auto began = std::chrono::steady_clock::now();
        const HostReply created = co_await session->create();
        const auto shown = [&] { return firstFrame.has_value(); };
        if (created.status != 201 || !co_await until(shown, 20s)) {
            state.SkipWithError(("no preview: " + created.body).constData());
            co_return;
        }
        startMs.push_back(double((*firstFrame - session->createSentAt()) / 1us) / 1000.0);
        withOfferMs.push_back(double((*firstFrame - began) / 1us) / 1000.0);
        co_await finish(*session);
    }
    state.counters["median_ms"] = percentile(startMs, 0.5);
    state.counters["max_ms"] = percentile(startMs, 1.0);
    state.counters["with_offer_median_ms"] = percentile(withOfferMs, 0.5);
}

QCoro::Task<void> previewLatency(benchmark::State& state, int height, int seconds) {
    const bool large = height > 720;
    rig->window->resize(large ? QSize(1920, 1080) : QSize(1280, 720));
    SwapLatency latency(*rig->window, *rig->sink);
    auto session = rig->controller->newSession({large ? 1920 : 1280, large ? 1080 : 720}, rig->sink);
    const HostReply created = co_await session->create();
    if (created.status != 201) {
        state.SkipWithError(("create failed: " + created.body).constData());
        co_return;
    }
    if (large) {
        // The 1920×1080 camera by its name, once the preview runs (the session opened the first one).
        const auto previewing = [&] { return session->state().value(u"phase").toString() == u"previewing"; };
        if (!co_await until(previewing, 30s)) {
            state.SkipWithError("the session never reached previewing");
            co_return;
        }
        QString camera;
        for (const QJsonValue& entry : session->answer().value(u"cameras").toArray())
            if (entry.toObject().value(u"name").toString().endsWith(u" 2"))
                camera = entry.toObject().value(u"id").toString();
        const HostReply switched = co_await session->selectCamera(camera);
        if (switched.status != 200) {
            state.SkipWithError(("camera switch failed: " + switched.body).constData());
            co_return;
        }
    }
    const auto stamped = [&] {
        return latency.framesSeen() >= 90 && latency.frameWidth() == (large ? 1920 : 1280);
    };
    if (!co_await until(stamped, 30s)) {
        state.SkipWithError("no stamped frames of the expected size reached the window");
        co_return;
    }
    co_await QCoro::sleepFor(3s);
    latency.restart();
    const double lostBefore = co_await packetsLost(session->peer());
    const qint64 decodedBefore = session->peer().framesDecoded();
    const double cpuBefore = processCpuSeconds(rig->host->processId());
    QElapsedTimer wall;
    wall.start();
    co_await QCoro::sleepFor(std::chrono::seconds(seconds));
    state.counters["host_cpu_cores"] =
        (processCpuSeconds(rig->host->processId()) - cpuBefore) / (double(wall.elapsed()) / 1000);
    latency.report(state);
    // Frames lost on the way show as lost packets; frames the host never sent do not.
    state.counters["packets_lost"] = co_await packetsLost(session->peer()) - lostBefore;
    state.counters["decoded"] = double(session->peer().framesDecoded() - decodedBefore);
    co_await finish(*session);
}

void BM_HostIdleCpu(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(idleCpu(state));
}

void BM_CreateToFirstFrame(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(createToFirstFrame(state, int(state.range(0))));
}

void BM_PreviewLatency(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(previewLatency(state, int(state.range(0)), int(state.range(1))));
}

} // namespace

BENCHMARK(BM_HostIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CreateToFirstFrame)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_PreviewLatency", BM_PreviewLatency)
        ->Args({720, previewSeconds()})
        ->Args({1080, previewSeconds()})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    Rig setup;
    rig = &setup;
    if (!setUpRig(setup, QStringLiteral(LUMIVIEW_PATH)))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int exitCode = setup.host->stop();
    if (exitCode != 0)
        std::fprintf(stderr, "the host ended with %d:\n%s\n", exitCode, setup.host->output().constData());
    return 0;
}
