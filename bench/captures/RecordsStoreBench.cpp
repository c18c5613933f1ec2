#include "CompleteRecords.h"
#include "captures/records/RecordsIndexLoader.h"
#include "captures/records/RecordsNotifier.h"
#include "core/wire/UtcTimestamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// The records store with 10,000 records: how long until it is initialised (index read on the worker,
// reconciliation with the media files, clean-up), and what one queued change costs once it holds them.

namespace {

constexpr int recordCount = 10'000;

// A records folder with 10,000 complete photos and their media files, made once.
const QTemporaryDir& populatedFolder() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QString records = dir.filePath("Records");
        QDir().mkpath(records);
        QList<RecordEntry> entries;
        for (int n = 0; n < recordCount; ++n)
            entries.append(completeRecord(records, n, RecordKind::photo, {QStringLiteral("fp"), QStringLiteral("Desk")},
                                          QByteArrayLiteral("jpeg")));
        RecordsIndexLoader(records).writeRecordIndex(entries, {});
        made = true;
    }
    return dir;
}

void BM_InitializeTenThousandRecords(benchmark::State& state) {
    const QTemporaryDir& dir = populatedFolder();
    for (auto _ : state) {
        RecordsNotifier store(dir.filePath("Records"), dir.filePath("capture-temp"));
        QCoro::waitFor(store.ready());
        if (store.state().size() != recordCount)
            state.SkipWithError("records lost");
        store.dispose();
    }
}
BENCHMARK(BM_InitializeTenThousandRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One status change among 10,000 records: queue, validation, a new published list and one index file
// written, flushed and renamed.
void BM_OneChangeAmongTenThousand(benchmark::State& state) {
    const QTemporaryDir& dir = populatedFolder();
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
BENCHMARK(BM_OneChangeAmongTenThousand)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
