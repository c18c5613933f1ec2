// Sessions between two real programs on loopback, each with its own data folders: A, paired with B,
// views B's synthetic camera through the session buttons of its automation channel, as its live
// screen does.
//  - Start to first frame: from A's start button (the channel's startSession) to A's first decoded
//    frame of B's camera, over several sessions; each is ended by A's end button before the next.
//    A's state is read every 5 ms, which bounds the figure's resolution.
//  - Preview latency: B's camera 1 (1280×720 at 30 fps) stamps each frame with its number and its
//    CLOCK_MONOTONIC time (VISTARO_SYNTHETIC_STAMP); A's renderer reads the stamp where it hands the
//    decoded frame to its video sink, the one its live screen shows. Median and p95 over the run, and
//    the stamped frames that never reached the sink.
#include "../Percentile.h"
#include "StampedCameras.h"
#include "e2e/controller/PairedPrograms.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace std::chrono_literals;

// Between two session starts: B takes at most 8 a minute from one address.
constexpr auto kStartSpacing = 8s;

PairedPrograms* pair = nullptr;

QCoro::Task<void> startToFirstFrame(benchmark::State& state, int sessions) {
    std::vector<double> firstFrameMs;
    std::vector<double> startedMs;
    int preflightsMissed = 0;
    // The first session is a warm-up: B lists and opens its cameras for the first time.
    for (int run = -1; run < sessions; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QJsonObject started = co_await pair->viewer->automation(
            automationCommand(QStringLiteral("startSession"), QStringLiteral("fingerprint"),
                              pair->hostFingerprint),
            30s);
        // The preflight has two seconds, which a loaded machine may miss; the user would press again.
        if (started.value(u"error").toString() == u"connection-timeout" && preflightsMissed < 5) {
            ++preflightsMissed;
            --run;
            co_await QCoro::sleepFor(kStartSpacing);
            continue;
        }
        if (!started.value(u"ok").toBool()) {
            state.SkipWithError(("start failed: " + compactJson(started)).constData());
            co_return;
        }
        if (run >= 0)
            startedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        QDeadlineTimer deadline(20s);
        while (!(co_await pair->viewerSession()).value(u"firstFrame").toBool()) {
            if (deadline.hasExpired()) {
                state.SkipWithError("no first frame within 20 s");
                co_return;
            }
            co_await QCoro::sleepFor(5ms);
        }
        if (run >= 0)
            firstFrameMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        const QJsonObject ended =
            co_await pair->viewer->automation(automationCommand(QStringLiteral("sessionEnd")), 30s);
        if (!ended.value(u"ended").toBool()) {
            state.SkipWithError(("end failed: " + compactJson(ended)).constData());
            co_return;
        }
        // B lets its camera go, and its limit of 8 session starts a minute is kept.
        co_await QCoro::sleepFor(kStartSpacing);
    }
    state.counters["median_ms"] = percentile(firstFrameMs, 0.5);
    state.counters["min_ms"] = percentile(firstFrameMs, 0.0);
    state.counters["max_ms"] = percentile(firstFrameMs, 1.0);
    state.counters["answer_median_ms"] = percentile(startedMs, 0.5);
    state.counters["preflights_missed"] = preflightsMissed;
}

QCoro::Task<void> previewLatency(benchmark::State& state, int seconds) {
    const QJsonObject started = co_await pair->viewer->automation(
        automationCommand(QStringLiteral("startSession"), QStringLiteral("fingerprint"),
                          pair->hostFingerprint),
        30s);
    if (!started.value(u"ok").toBool()) {
        state.SkipWithError(("start failed: " + compactJson(started)).constData());
        co_return;
    }
    QDeadlineTimer warm(30s);
    while ((co_await pair->viewerSession()).value(u"stampedFrames").toArray().size() < 90) {
        if (warm.hasExpired()) {
            state.SkipWithError("no stamped frames reached A's sink");
            co_return;
        }
        co_await QCoro::sleepFor(200ms);
    }
    // Past the start's own hiccups.
    co_await QCoro::sleepFor(3s);
    std::map<qint64, double> latencyByFrame;
    int width = 0;
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < seconds * 1000) {
        co_await QCoro::sleepFor(1s);
        const QJsonObject session = co_await pair->viewerSession();
        width = session.value(u"frameWidth").toInt();
        for (const QJsonValue entry : session.value(u"stampedFrames").toArray()) {
            // Frame numbers are 16 bits: unwrap them against the ones seen.
            qint64 number = entry.toArray().at(0).toInteger();
            if (!latencyByFrame.empty())
                number += (latencyByFrame.rbegin()->first - number + 32768) / 65536 * 65536;
            latencyByFrame.emplace(number, entry.toArray().at(1).toDouble());
        }
    }
    std::vector<double> latencies;
    for (const auto& [frame, ms] : latencyByFrame)
        latencies.push_back(ms);
    const qint64 span =
        latencyByFrame.empty() ? 0 : latencyByFrame.rbegin()->first - latencyByFrame.begin()->first + 1;
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["frames"] = double(latencies.size());
    state.counters["frames_lost"] = double(span - qint64(latencies.size()));
    state.counters["width"] = width;
    co_await pair->viewer->automation(automationCommand(QStringLiteral("sessionEnd")), 30s);
    co_await QCoro::sleepFor(kStartSpacing);
}

void BM_ControllerPreviewLatency(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(previewLatency(state, int(state.range(0))));
}

void BM_ControllerStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(startToFirstFrame(state, int(state.range(0))));
}

} // namespace

BENCHMARK(BM_ControllerStartToFirstFrame)->Arg(7)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ControllerPreviewLatency)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PairedPrograms setup;
    pair = &setup;
    if (const QString failure = QCoro::waitFor(setup.start(QStringLiteral(LUMIVIEW_PATH), stampedCameras()));
        !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const QString failures = setup.stop(); !failures.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failures));
    return 0;
}
