/*
 * Writes 1,500 index entries, puts broken, half-written, foreign, folder and link items beside
 * them, and loads the whole folder once. The load must return exactly the good entries in sorted
 * order and report that errors occurred. It must also clear the half-written file while leaving
 * the foreign one.
 */
#include "captures/records/RecordsIndexLoader.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Zero-padded hex, so ids sort as text in the order of their numbers: 255 becomes thirty zeros and
// ff.
QString idFor(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// Enough index files that several threads share the reading, with every kind of file the folder
// may hold besides good ones.
TEST(RecordsIndexLoader, ManyFilesReadInTheStoresOrderAndBadOnesAreSkipped) {
    QTemporaryDir dir;
    const QString records = dir.filePath(QStringLiteral("Records"));
    RecordsIndexLoader loader(records);
    QList<RecordEntry> entries;
    constexpr int count = 1'500;
    // Times step by 1 ms and repeat after 700 entries, so entries 0, 700 and 1,400 share one and
    // only their ids can order them.
    for (int n = 0; n < count; ++n)
        entries.append(
            newRequestedRecord(idFor(n), RecordKind::photo, CaptureQuality::standard,
                               Instant::fromMicroseconds(1'704'447'000'000'000 + qint64(n % 700) * 1'000), {},
                               QStringLiteral("Desk"), {}));
    loader.writeRecordIndex(entries, {});
    const QString index = loader.ensureIndexFolder();
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(index).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(idFor(count) + QStringLiteral(".json"), "{not json");
    write(idFor(count + 1) + QStringLiteral(".json.part"), "half");
    write(QStringLiteral("notes.txt"), "ignored");
    ASSERT_TRUE(QDir(index).mkdir(idFor(count + 2) + QStringLiteral(".json")));
    // The link points to a good index file, so a loader that followed it would meet readable JSON.
    ASSERT_TRUE(QFile::link(QDir(index).filePath(idFor(0) + QStringLiteral(".json")),
                            QDir(index).filePath(idFor(count + 3) + QStringLiteral(".json"))));

    const RecordIndexLoad load = loader.loadRecordIndex();

    EXPECT_TRUE(load.hadErrors);
    // The exact count shows that neither the folder nor the link was taken for an entry.
    ASSERT_EQ(load.entries.size(), count);
    for (qsizetype i = 1; i < load.entries.size(); ++i) {
        const RecordEntry& before = load.entries.at(i - 1);
        const RecordEntry& after = load.entries.at(i);
        ASSERT_TRUE(before.requestedAt > after.requestedAt ||
                    (before.requestedAt == after.requestedAt && before.id < after.id))
            << i;
    }
    EXPECT_FALSE(QFile::exists(QDir(index).filePath(idFor(count + 1) + QStringLiteral(".json.part"))));
    EXPECT_TRUE(QFile::exists(QDir(index).filePath(QStringLiteral("notes.txt"))));
}

} // namespace
