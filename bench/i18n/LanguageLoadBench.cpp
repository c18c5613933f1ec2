/*
 * Times the loading of translations at two levels: one JSON text parsed from memory, and a whole
 * folder of language files read through the registry. Both take their text from the English file
 * in the Qt resources.
 */
#include "i18n/TextTable.h"
#include "i18n/TranslationRegistry.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray englishFile() {
    QFile file(QStringLiteral(":/i18n/en.json"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Reading one language file into its table.
void BM_ParseLanguageFile(benchmark::State& state) {
    // Read before the loop, so only parsing is timed.
    const QByteArray json = englishFile();
    QString error;
    for (auto _ : state) {
        std::optional<TextTable> table = TextTable::fromJson(json, AppLocale::de, &error);
        benchmark::DoNotOptimize(table);
    }
    // Gives throughput: 1000 passes over a 50,000-byte file count as 50 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * json.size());
}
BENCHMARK(BM_ParseLanguageFile);

// What start-up and the language dialog pay: every language read from its file, in catalogue order
// (the English texts stand in for each language's own).
void BM_LoadAllLanguages(benchmark::State& state) {
    QTemporaryDir folder;
    const QByteArray json = englishFile();
    for (const AppLocale locale : allAppLocales()) {
        // Closed, and so flushed, at the end of each pass, before the registry reads the folder.
        QFile file(folder.filePath(languageTag(locale) + QStringLiteral(".json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }
    for (auto _ : state) {
        // New in each iteration, so that no pass finds the tables of the one before already
        // loaded.
        TranslationRegistry registry(folder.path());
        QCoro::waitFor(registry.loadAllLocales());
        benchmark::DoNotOptimize(registry.isLoaded(AppLocale::zhHant));
    }
}
BENCHMARK(BM_LoadAllLanguages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Keeps this category's info messages out of the timings; its warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("Translations.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
