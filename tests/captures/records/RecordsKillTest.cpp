/*
 * The parent test starts this same executable again with a filter that selects the worker test,
 * and passes the shared folder in an environment variable. The worker reports its progress as
 * lines of text on standard output, from which the parent builds the sets of completed and of
 * possibly deleted ids. Folder and sets last through all twelve rounds, so each start-up also
 * meets what earlier kills left behind.
 */
#include "captures/records/RecordsNotifier.h"
#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

// A child process churns through record operations while the parent kills it at random instants; after
// every kill a fresh store must load every record the child saw completed, from intact index files.

namespace {

// Carries the parent's temporary folder to the child; unset or empty, the worker test skips
// itself.
const char* const childDirVariable = "VISTARO_RECORDS_KILL_DIR";

// Throws instead of asserting, so that a failed write ends the endless churn. The flush hands the
// bytes to the system, where they outlive the killed process.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Stores a file the way a verified upload does: beside its final name first, then renamed into place.
void storeFile(const RecordsFolder& folder, const QString& finalPath, const QByteArray& bytes) {
    // A new id for each upload keeps the name clear of temporaries that an earlier kill left.
    const QString temporary = folder.uploadTempPathFor(finalPath, newOpaqueId());
    writeBytes(temporary, bytes);
    // QFile::rename does not overwrite, so a final name that is already taken ends the child with
    // an error.
    if (!QFile::rename(temporary, finalPath))
        throw std::runtime_error("cannot rename to " + finalPath.toStdString());
}

// Standard output to a pipe is buffered, and a kill would lose what is still in the buffer; hence
// the flush after each line.
void report(const char* what, const QString& id) {
    std::printf("%s %s\n", what, qPrintable(id));
    std::fflush(stdout);
}

// Awaits each step as a local task: GCC 12 may destroy temporaries of an awaited expression twice.
QCoro::Task<void> churn(RecordsNotifier& store) {
    QCoro::Task<void> ready = store.ready();
    co_await ready;
    report("ready", QString());
    QSet<QString> reserved;
    QStringList completed;
    // Not the hash of the bytes written below; what counts here is that the facts and the commit
    // carry the same text.
    const QString digest(64, QLatin1Char('a'));
    const std::optional<QString> alias = QStringLiteral("Desk");
    const std::optional<QString> fingerprint = QStringLiteral("fp");
    const std::optional<QString> webcam = QStringLiteral("Cam");
    // Has no exit of its own: the child ends by the kill or by an exception.
    for (int n = 0;; ++n) {
        const QString id = newOpaqueId();
        const bool video = n % 2 == 1;
        const RecordKind kind = video ? RecordKind::video : RecordKind::photo;
        QCoro::Task<RecordEntry> create =
            store.createRequestedRecord(alias, fingerprint, id, kind, CaptureQuality::high, webcam);
        co_await create;
        const Instant capturedAt = Instant::nowUtc();
        RecordTransitionValues started;
        started.capturedAt = capturedAt;
        QCoro::Task<RecordEntry> capture =
            store.transitionRecord(id, video ? RecordStatus::recording : RecordStatus::capturing, started);
        co_await capture;
        // The length grows with n, and the same number goes into the facts and the commit, which
        // compares it with the file on disk.
        const QByteArray media(1000 + n, 'm');
        RecordTransitionValues facts;
        facts.width = 640;
        facts.height = 480;
        facts.fileSize = media.size();
        facts.sha256 = digest;
        if (video)
            facts.durationMs = 1000;
        QCoro::Task<RecordEntry> finalize = store.transitionRecord(id, RecordStatus::finalizing, facts);
        co_await finalize;
        QCoro::Task<RecordEntry> prepared = store.transitionRecord(id, RecordStatus::awaitingTransfer);
        co_await prepared;
        QCoro::Task<RecordEntry> transferring = store.transitionRecord(id, RecordStatus::transferring);
        co_await transferring;
        const RecordMediaName name =
            store.folder().allocateRecordMediaName(u"Desk", kind, id, reserved, capturedAt);
        // Media and poster must be in place before the commit, which refuses a record whose files
        // are absent.
        storeFile(store.folder(), name.path, media);
        std::optional<QString> poster;
        if (video) {
            poster = RecordsFolder::posterFileNameFor(id);
            storeFile(store.folder(), store.folder().resolveRecordFile(*poster), QByteArray(50, 'p'));
        }
        QCoro::Task<RecordEntry> commit = store.commitVerifiedRecord(
            id, Instant::nowUtc(), name.name, poster, media.size(), digest, 640, 480, facts.durationMs);
        co_await commit;
        // The file on disk holds the name from here on, so the reservation can go.
        reserved.remove(name.name);
        // Printed after the commit has returned, so the parent demands no record whose commit was
        // cut short.
        report("complete", id);
        completed.append(id);
        // Runs at n = 2, 5, 8 and so on; an id was appended just before, so the random choice has
        // at least one candidate.
        if (n % 3 == 2) {
            const QString victim =
                completed.takeAt(int(QRandomGenerator::global()->bounded(completed.size())));
            // Announced before the deletion starts: after a kill in the middle the record may or
            // may not be there, and the parent must not count on it.
            report("deleting", victim);
            const QSet<QString> ids{victim};
            QCoro::Task<RecordsDeleteResult> removal = store.deleteFinishedRecords(ids);
            co_await removal;
        }
    }
}

} // namespace

// Runs only as the child of the test below.
TEST(RecordsKill, ChildWorker) {
    const QString dir = qEnvironmentVariable(childDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of RecordsKill.CompleteRecordsSurviveKills";
    // These two paths must match the ones the parent opens after the kill.
    RecordsNotifier store(dir + "/Records", dir + "/capture-temp");
    awaitTask(churn(store));
}

TEST(RecordsKill, CompleteRecordsSurviveKills) {
    QTemporaryDir dir;
    // Both sets live outside the loop, so a record completed in the first round must still be
    // found in the last.
    QSet<QString> complete;
    QSet<QString> deleting;
    int kills = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childDirVariable, dir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecordsKill.ChildWorker"});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        // Consumes whole lines only. A line without its newline stays in the buffer, so an id cut
        // off by the kill is not taken for a complete one.
        auto readLines = [&] {
            output += child.readAllStandardOutput();
            while (output.contains('\n')) {
                const qsizetype end = output.indexOf('\n');
                const QList<QByteArray> parts = output.left(end).split(' ');
                output.remove(0, end + 1);
                if (parts.size() == 2 && parts[0] == "complete")
                    complete.insert(QString::fromLatin1(parts[1]));
                else if (parts.size() == 2 && parts[0] == "deleting")
                    deleting.insert(QString::fromLatin1(parts[1]));
            }
        };
        // Let it run a random while past its start-up, then kill it wherever it is.
        QDeadlineTimer started(20'000);
        // Gives up after 20 s or when the child has ended, and leaves the text unparsed because
        // the next step searches it for the ready line.
        while (!output.contains("ready") && !started.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(50);
            output += child.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("ready")) << child.readAllStandardError().toStdString();
        // Drops the test framework's own output and the ready line, whose word, space and newline
        // make 7 characters.
        output.remove(0, output.indexOf("ready") + 7);
        // Waits 20 to 419 ms, so the kill falls at a different step from round to round.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(400));
        // A child that has already stopped would make the kill meaningless; its error output says
        // why it did.
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        // What the child wrote before it died can still be read after it has finished.
        readLines();
        ++kills;

        RecordsNotifier store(dir.filePath("Records"), dir.filePath("capture-temp"));
        awaitTask(store.ready());
        // An index file torn by the kill would show up here as a load error.
        EXPECT_FALSE(store.indexLoadHadErrors()) << "round " << round;
        for (const QString& id : complete - deleting) {
            const RecordEntry* found = store.findRecord(id);
            ASSERT_TRUE(found) << "round " << round << " lost " << id.toStdString();
            const RecordEntry& entry = *found;
            EXPECT_EQ(entry.status, RecordStatus::complete) << id.toStdString();
            EXPECT_TRUE(store.folder().recordFileExists(*entry.mediaFileName)) << id.toStdString();
            if (entry.posterFileName) {
                EXPECT_TRUE(store.folder().recordFileExists(*entry.posterFileName)) << id.toStdString();
            }
        }
        // Records caught under way must have left their working statuses by the time start-up is
        // done.
        for (const RecordEntry& entry : store.state())
            EXPECT_TRUE(entry.status == RecordStatus::complete || entry.status == RecordStatus::failed ||
                        entry.status == RecordStatus::missingFile)
                << nameOf(entry.status).data();
        // Hidden entries are included because the index files lie in .metadata.
        QDirIterator leftovers(dir.filePath("Records"), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
        while (leftovers.hasNext()) {
            const QString path = leftovers.next();
            EXPECT_FALSE(path.endsWith(".part") || path.contains(".uploading.")) << path.toStdString();
        }
        // Lets go of the folder before the next child opens it.
        store.dispose();
    }
    EXPECT_EQ(kills, 12);
    // Guards against a run in which nothing was completed and the checks above had nothing to
    // check.
    EXPECT_GT((complete - deleting).size(), 0);
}
