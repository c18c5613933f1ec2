// The program's start-up as a user meets it: the time from starting the `lumiview` process to the
// first frame its window draws (offscreen), and its resident memory once it has been idle for two
// seconds. "First start" makes the identity in fresh data folders and shows the welcome tour; "warm
// start" reuses one folder, as a returning user who has ended the tour. "Beside the minimal window"
// starts the program warm and the anchor (bench/anchors: a minimal Qt Quick Controls window in the
// Material style) in turns, so that both meet the same minutes, and gives both medians and their ratios:
// 41 starts of each for the time, whose starts spread by a third from one to the next, and the first
// seven of them for the memory, which hardly varies and takes two idle seconds a start.
//   bench_host_StartupBench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <optional>
#include <vector>

namespace {

struct StartFigures {
    double secondsToFirstFrame = 0;
    // Where asked for.
    std::optional<double> residentKib;
};

enum class Memory { read, skipped };

// VmRSS of a running process, in KiB.
std::optional<double> residentKibOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return std::nullopt;
}

// Multicast and mDNS discovery off, so that the running program sends nothing on the host's own
// networks, and the welcome tour ended or not; kept when the preferences are already there. The
// schema version is the current one: a store without it is a first start, whose migration marks the
// tour as not ended.
void writeQuietPreferences(const QString& dataHome, bool welcomeCompleted) {
    const QString folder = dataHome + QStringLiteral("/Vistaro/Vistaro");
    QFile file(folder + QStringLiteral("/preferences.json"));
    if (file.exists() || !QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"({"vistaro.multicast_scan": false, "vistaro.mdns_scan": false, )"
                              R"("vistaro.version": 2, "vistaro.welcome_completed": %1})")
                   .arg(welcomeCompleted ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
}

std::optional<StartFigures> startOnce(const QString& path, const QTemporaryDir& home, bool welcomeCompleted,
                                      QString* failure, Memory memory = Memory::read) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("VISTARO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    writeQuietPreferences(home.filePath(QStringLiteral("data")), welcomeCompleted);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);

    QElapsedTimer clock;
    clock.start();
    program.start(path, {});
    QByteArray output;
    std::optional<double> firstFrame;
    while (!firstFrame && program.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        program.waitForReadyRead(5);
        output += program.readAll();
        if (output.contains("First frame drawn"))
            firstFrame = double(clock.nsecsElapsed()) / 1e9;
    }
    std::optional<double> resident;
    if (firstFrame && memory == Memory::read) {
        QThread::sleep(2);
        resident = residentKibOf(program.processId());
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(30000))
        program.kill();
    if (!firstFrame || (memory == Memory::read && !resident)) {
        *failure = QStringLiteral("no first frame: ") + QString::fromUtf8(output + program.readAll());
        return std::nullopt;
    }
    return StartFigures{*firstFrame, resident};
}

void measure(benchmark::State& state, bool fresh) {
    std::optional<QTemporaryDir> warmHome;
    QString failure;
    if (!fresh) {
        warmHome.emplace();
        if (!startOnce(QStringLiteral(LUMIVIEW_PATH), *warmHome, true, &failure)) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
    double residentSum = 0;
    for (auto _ : state) {
        std::optional<QTemporaryDir> freshHome;
        if (fresh)
            freshHome.emplace();
        const std::optional<StartFigures> figures =
            startOnce(QStringLiteral(LUMIVIEW_PATH), fresh ? *freshHome : *warmHome, !fresh, &failure);
        if (!figures) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        state.SetIterationTime(figures->secondsToFirstFrame);
        residentSum += *figures->residentKib;
    }
    state.counters["idle_rss_MiB"] = benchmark::Counter(residentSum / 1024.0 / double(state.iterations()));
}

void BM_FirstStart(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_FirstStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WarmStart(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_WarmStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void BM_WarmStartBesideMinimalWindow(benchmark::State& state) {
    const int rounds = int(state.range(0));
    const int memoryRounds = int(state.range(1));
    QTemporaryDir home;
    QTemporaryDir anchorHome;
    QString failure;
    // The first start makes the identity; it is not counted.
    if (!startOnce(QStringLiteral(LUMIVIEW_PATH), home, true, &failure)) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    std::vector<double> ms, anchorMs, rss, anchorRss;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const Memory memory = round < memoryRounds ? Memory::read : Memory::skipped;
            const auto ours = startOnce(QStringLiteral(LUMIVIEW_PATH), home, true, &failure, memory);
            const auto anchor =
                ours ? startOnce(QStringLiteral(ANCHOR_WINDOW_PATH), anchorHome, true, &failure, memory)
                     : std::nullopt;
            if (!ours || !anchor) {
                state.SkipWithError(failure.toStdString().c_str());
                return;
            }
            ms.push_back(ours->secondsToFirstFrame * 1000);
            anchorMs.push_back(anchor->secondsToFirstFrame * 1000);
            if (memory == Memory::read) {
                rss.push_back(*ours->residentKib / 1024);
                anchorRss.push_back(*anchor->residentKib / 1024);
            }
        }
    }
    state.counters["median_ms"] = median(ms);
    state.counters["anchor_median_ms"] = median(anchorMs);
    state.counters["ratio"] = median(ms) / median(anchorMs);
    state.counters["idle_rss_MiB"] = median(rss);
    state.counters["anchor_idle_rss_MiB"] = median(anchorRss);
    state.counters["rss_ratio"] = median(rss) / median(anchorRss);
}
BENCHMARK(BM_WarmStartBesideMinimalWindow)
    ->Args({41, 7})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
