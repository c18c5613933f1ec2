#include "CompleteRecords.h"
#include "captures/records/RecordsIndexLoader.h"
#include "captures/records/RecordsNotifier.h"
#include "core/wire/UtcTimestamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sys/resource.h>

// The records store with 10,000 and with 100,000 records: how long until it is initialised (index read
// on the worker, reconciliation with the media files, clean-up), and what one queued change costs once
// it holds them. A change's "CPU" is the main thread's alone (the index file is written and flushed on
// a worker): it should not grow with the store.

namespace {

// A records folder with `count` complete photos and their media files, made once per count.
const QTemporaryDir& populatedFolder(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& dir = folders[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString records = dir->filePath("Records");
        QDir().mkpath(records);
        QList<RecordEntry> entries;
        for (int n = 0; n < count; ++n)
            entries.append(completeRecord(records, n, RecordKind::photo,
                                          {QStringLiteral("fp"), QStringLiteral("Desk")},
                                          {QByteArrayLiteral("jpeg"), {}}));
        writeRecordIndexes(records, entries);
    }
    return *dir;
}

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Timed from building the store to its being ready; its destruction afterwards is not counted.
// "all_cpu_ms" is the CPU time of every thread per start-up: what the start-up costs a loaded machine.
void BM_InitializeRecords(benchmark::State& state) {
    const int count = int(state.range(0));
    const QTemporaryDir& dir = populatedFolder(count);
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        auto store = std::make_unique<RecordsNotifier>(dir.filePath("Records"), dir.filePath("capture-temp"));
        QCoro::waitFor(store->ready());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpuMs += processCpuMs() - cpuBefore;
        if (store->state().size() != count)
            state.SkipWithError("records lost");
        store->dispose();
    }
    state.counters["all_cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
}
BENCHMARK(BM_InitializeRecords)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// One status change among the store's records: queue, validation, the published list and one index
// file written, flushed and renamed.
void BM_OneRecordChange(benchmark::State& state) {
    const QTemporaryDir& dir = populatedFolder(int(state.range(0)));
    RecordsNotifier store(dir.filePath("Records"), dir.filePath("capture-temp"));
    QCoro::waitFor(store.ready());
    const QString id = QString(32, QLatin1Char('f'));
    const Instant capturedAt = Instant::nowUtc();
    QCoro::waitFor(store.createRequestedRecord({}, {}, id, RecordKind::photo, CaptureQuality::high, {}));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::capturing, {.capturedAt = capturedAt}));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::finalizing));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::awaitingTransfer));
    bool transferring = false;
    for (auto _ : state) {
        transferring = !transferring;
        QCoro::waitFor(store.transitionRecord(id, transferring ? RecordStatus::transferring
                                                               : RecordStatus::awaitingTransfer));
    }
    // Leave the folder as it was for the next run.
    QCoro::waitFor(
        store.transitionRecord(id, RecordStatus::failed, {.errorCode = QStringLiteral("ice-failed")}));
    QCoro::waitFor(store.deleteFinishedRecords({id}));
    store.dispose();
}
BENCHMARK(BM_OneRecordChange)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
