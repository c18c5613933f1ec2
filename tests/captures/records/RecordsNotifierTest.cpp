/*
 * Drives the records store through start-up repair, creation, status changes, verified commits,
 * deletion, retry and media checks, comparing its published list with the index files on disk. The
 * fixture gives each test its own folders and holds at most one open store. Tests usually write
 * index and media files first, then open the store and wait for ready(), since that is when folder
 * and entries are reconciled. To make a write fail, they put a folder where an index file belongs;
 * failures come back as text through failureOf.
 */
#include "captures/records/RecordsNotifier.h"

#include "captures/records/RecordErrors.h"
#include "captures/records/RecordNames.h"
#include "captures/records/RecordsProviders.h"
#include "core/wire/ApiError.h"
#include "core/wire/UtcTimestamp.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/time.h>

namespace {

// Agrees with the 20240105_093000 in the media names that the tests write out by hand.
const Instant capturedAt = parseUtcTimestamp(QStringLiteral("2024-01-05T09:30:00.000Z"));
// Sixteen digits four times give 64, the length of a SHA-256 in hex.
const QString digest = QStringLiteral("0123456789abcdef").repeated(4);

// Ids made of one repeated letter; 'z' is the one these tests use for a record that does not
// exist.
QString idOf(char c) {
    return QString(32, QLatin1Char(c));
}

// The default content is 5 bytes long, which is the fileSize that the complete records below
// claim.
void writeFile(const QString& path, const QByteArray& bytes = "media") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Collects the warnings logged while it lives.
class LogCapture {
public:
    // The list is shared by all captures, so it is emptied here to keep text from an earlier test
    // out.
    LogCapture() {
        lines().clear();
        // Qt takes a plain function pointer, so the lambda can capture nothing and has to reach
        // the list through a static function. While it is installed, messages of each type are
        // collected and none is printed.
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous_;
};

class RecordsStore : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    QString records() const { return dir_.filePath("Records"); }
    QString temp() const { return dir_.filePath("capture-temp"); }

    // Returns before start-up has finished, for tests that look at the state in between. An
    // earlier store is closed first, so references to it end here.
    RecordsNotifier& open() {
        close();
        store_ = std::make_unique<RecordsNotifier>(records(), temp());
        return *store_;
    }
    RecordsNotifier& openReady() {
        RecordsNotifier& store = open();
        awaitTask(store.ready());
        return store;
    }
    // Does nothing without a store. A test may have disposed of the store itself, so dispose() has
    // to bear a second call.
    void close() {
        if (store_) {
            store_->dispose();
            store_.reset();
        }
    }

    // A record as a finished transfer leaves it, with its files on disk.
    RecordEntry complete(char c, RecordKind kind = RecordKind::photo,
                         const char* requestedAt = "2024-01-05T09:29:00.000Z", bool poster = false) {
        RecordEntry entry = newRequestedRecord(idOf(c), kind, CaptureQuality::standard,
                                               parseUtcTimestamp(QString::fromLatin1(requestedAt)),
                                               QStringLiteral("fp"), QStringLiteral("Desk"), {});
        // Letter a gives suffix -2, b gives -3 and c gives -4, so records captured at the same
        // second get different files.
        const QString media =
            QStringLiteral("Desk_20240105_093000-%1.%2").arg(c - 'a' + 2).arg(mediaExtensionOf(kind));
        writeFile(records() + "/" + media);
        RecordChanges changes{.mediaFileName = media,
                              .fileSize = 5,
                              .sha256 = digest,
                              .capturedAt = capturedAt,
                              .completedAt = capturedAt,
                              .width = 640,
                              .height = 480};
        // Only a video carries a duration.
        if (kind == RecordKind::video)
            changes.durationMs = 1000;
        if (poster) {
            changes.posterFileName = "posters/" + entry.id + ".jpg";
            writeFile(records() + "/posters/" + entry.id + ".jpg");
        }
        // Returns the entry alone; a test still has to put it into an index file before the store
        // can load it.
        return entry.copyWith(RecordStatus::complete, changes);
    }
    // Builds an entry and, despite sharing its name with the functions above, opens no store.
    // Statuses other than requested get a capture time.
    RecordEntry open(char c, RecordStatus status) {
        RecordEntry entry = newRequestedRecord(idOf(c), RecordKind::video, CaptureQuality::high, capturedAt,
                                               {}, QStringLiteral("Desk"), {});
        return status == RecordStatus::requested ? entry : entry.copyWith(status, {.capturedAt = capturedAt});
    }
    // Goes past the store and its status rules, so a test can start from any status. Call it
    // before opening the store, which reads the index at start-up.
    void writeIndex(const QList<RecordEntry>& entries) {
        RecordsIndexLoader(records()).writeRecordIndex(entries, {});
    }
    // The open store's record with that id; a failure and an empty entry when it has none.
    RecordEntry stored(char c) const {
        const RecordEntry* found = store_->findRecord(idOf(c));
        if (!found)
            ADD_FAILURE() << "no record " << c;
        return found ? *found : RecordEntry{};
    }
    QString indexFile(const QString& id) const { return records() + "/.metadata/" + id + ".json"; }
    // An unreadable file gives empty bytes, which then fail the comparison with the expected JSON.
    QByteArray indexBytes(const QString& id) const {
        QFile file(indexFile(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before store_ and therefore destroyed after it, so the folders outlast the store.
    QTemporaryDir dir_;
    std::unique_ptr<RecordsNotifier> store_;
};

// Waits for the task and returns its error text, or an empty string when it succeeds, so one
// comparison checks both that it failed and why.
template <typename T> std::string failureOf(QCoro::Task<T>&& task) {
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST_F(RecordsStore, StartUpReconcilesEntriesWithTheFolder) {
    const RecordEntry kept = complete('a', RecordKind::video, "2024-01-05T09:29:00.000Z", true);
    const RecordEntry gone = complete('b');
    // The index still calls this record complete while its media is gone.
    QFile::remove(records() + "/" + *gone.mediaFileName);
    writeIndex({kept, gone, open('c', RecordStatus::transferring), open('d', RecordStatus::canceled),
                open('e', RecordStatus::requested)});
    // Three leftovers that no entry refers to: an interrupted index write, an unfinished upload
    // and a poster without a record.
    writeFile(records() + "/.metadata/" + idOf('f') + ".json.part", "{");
    writeFile(records() + "/Desk_20240105_093000." + idOf('1') + ".uploading.mp4");
    writeFile(records() + "/posters/" + idOf('9') + ".jpg");

    // Opened without waiting, so that the flag can be seen before and after start-up.
    RecordsNotifier& store = open();
    EXPECT_FALSE(store.initialized().state());
    awaitTask(store.ready());
    EXPECT_TRUE(store.initialized().state());
    EXPECT_FALSE(store.indexLoadHadErrors());

    // Five entries were written and the canceled one is dropped, which leaves four.
    ASSERT_EQ(store.state().size(), 4);
    EXPECT_EQ(stored('a'), kept);
    EXPECT_EQ(stored('b').status, RecordStatus::missingFile);
    EXPECT_EQ(stored('c').status, RecordStatus::failed);
    EXPECT_EQ(stored('c').errorCode, "transfer-expired");
    // A record that was merely requested expires in the same way as one in the middle of a
    // transfer.
    EXPECT_EQ(stored('e').errorCode, "transfer-expired");
    EXPECT_FALSE(store.findRecord(idOf('d')));
    // Newest first, equal times by id.
    EXPECT_EQ(store.state()[0].id, idOf('c'));
    // Both were requested at 09:30:00, a minute after a and b, so their ids decide between them.
    EXPECT_EQ(store.state()[1].id, idOf('e'));

    // The repairs are on disk, the leftovers gone, the referenced poster kept.
    EXPECT_EQ(indexBytes(idOf('c')), recordToJson(stored('c')));
    // Comparing the bytes shows that the repair was saved and not just made in memory.
    EXPECT_EQ(indexBytes(idOf('b')), recordToJson(stored('b')));
    EXPECT_FALSE(QFile::exists(indexFile(idOf('d'))));
    EXPECT_FALSE(QFile::exists(indexFile(idOf('f')) + ".part"));
    EXPECT_FALSE(QFile::exists(records() + "/Desk_20240105_093000." + idOf('1') + ".uploading.mp4"));
    EXPECT_FALSE(QFile::exists(records() + "/posters/" + idOf('9') + ".jpg"));
    EXPECT_TRUE(QFile::exists(records() + "/" + *kept.posterFileName));
}

// Enough records that several threads list, read and reconcile them, with every repair spread among
// them, some of them equal in time (ordered by id), and an interrupted write and a bad file among the
// index files.
TEST_F(RecordsStore, AStoreOfThousandsIsReconciledAsAFewAre) {
    constexpr int count = 4'500;
    const auto idFor = [](int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); };
    // Times step by 1 microsecond and repeat after 3,000, so entries 0 and 3,000 are equal in time
    // and their ids order them.
    const auto requestedAt = [](int n) {
        return Instant::fromMicroseconds(1'704'447'000'000'000 + (n % 3'000));
    };
    QSet<QString> canceled, expired, missing;
    QList<RecordEntry> kept;
    for (int n = 0; n < count; ++n) {
        // Videos are 3, 53, 103 and so on. None of them meets the conditions for canceled, expired
        // or missing below, so each one stays complete with its poster.
        const RecordKind kind = n % 50 == 3 ? RecordKind::video : RecordKind::photo;
        const RecordEntry requested = newRequestedRecord(idFor(n), kind, CaptureQuality::high, requestedAt(n),
                                                         QStringLiteral("fp"), QStringLiteral("Desk"), {});
        RecordEntry entry = requested;
        // The remainders exclude one another. Of 4,500 records, 450 are canceled, 45 expire and 45
        // lose their media.
        if (n % 10 == 0) {
            entry = requested.copyWith(RecordStatus::canceled);
            canceled.insert(entry.id);
        } else if (n % 100 == 1) {
            entry = requested.copyWith(RecordStatus::transferring, {.capturedAt = capturedAt});
            expired.insert(entry.id);
        } else {
            // The names that a capture at one time takes one after another.
            const QString extension = mediaExtensionOf(kind);
            // Puts the number before the extension: for n = 3 the ending .mp4 becomes -5.mp4.
            // Since n differs, no two records share a file.
            const QString media =
                canonicalMediaName(u"Desk", extension, capturedAt)
                    .replace("." + extension, QStringLiteral("-%1.%2").arg(n + 2).arg(extension));
            const std::optional<QString> poster =
                kind == RecordKind::video ? std::optional(RecordsFolder::posterFileNameFor(entry.id))
                                          : std::nullopt;
            entry = requested.copyWith(
                RecordStatus::complete,
                {.mediaFileName = media,
                 .posterFileName = poster,
                 .fileSize = 5,
                 .sha256 = digest,
                 .capturedAt = capturedAt,
                 .completedAt = capturedAt,
                 .width = 640,
                 .height = 480,
                 .durationMs = kind == RecordKind::video ? std::optional<qint64>(1000) : std::nullopt});
            // Left out on disk although the entry names it, which start-up must notice.
            if (n % 100 == 2)
                missing.insert(entry.id);
            else
                writeFile(records() + "/" + media);
            if (poster)
                writeFile(records() + "/" + *poster);
        }
        // Written file by file without the loader, so the loader's reading is checked against
        // plain JSON files.
        writeFile(indexFile(entry.id), recordToJson(entry));
        if (!canceled.contains(entry.id))
            kept.append(entry);
    }
    // Three extra items that belong to no entry: a file that is not valid JSON, an interrupted
    // write and an orphan poster.
    writeFile(indexFile(idFor(count)), "{");
    writeFile(indexFile(idFor(count + 1)) + ".part", "{");
    writeFile(records() + "/" + RecordsFolder::posterFileNameFor(idFor(count + 2)));
    // The order the store has to publish. As ids are unique it leaves no ties, so the lists can be
    // compared position by position.
    std::sort(kept.begin(), kept.end(), [](const RecordEntry& a, const RecordEntry& b) {
        return a.requestedAt != b.requestedAt ? a.requestedAt > b.requestedAt : a.id < b.id;
    });

    // Must exist before the store opens, because the lines checked below are logged during
    // start-up.
    const LogCapture log;
    RecordsNotifier& store = openReady();

    EXPECT_TRUE(store.indexLoadHadErrors());
    ASSERT_EQ(store.state().size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const RecordEntry& entry = store.state().at(i);
        ASSERT_EQ(entry.id, kept.at(i).id) << i;
        const RecordStatus expected = expired.contains(entry.id)   ? RecordStatus::failed
                                      : missing.contains(entry.id) ? RecordStatus::missingFile
                                                                   : RecordStatus::complete;
        ASSERT_EQ(entry.status, expected) << i;
        // Compares addresses: the lookup has to point at the element in the published list, not at
        // an equal copy.
        ASSERT_EQ(store.findRecord(entry.id), &entry) << i;
        // Expired and missing records were changed at start-up, so their index files must hold the
        // new status.
        if (expected != RecordStatus::complete)
            ASSERT_EQ(indexBytes(entry.id), recordToJson(entry)) << i;
    }
    for (const QString& id : canceled) {
        ASSERT_FALSE(QFile::exists(indexFile(id)));
        ASSERT_FALSE(store.findRecord(id));
    }
    // The three numbers come to 450, 45 and 45.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Reconciled records: dropped %1 expired %2 missing %3")
                                         .arg(canceled.size())
                                         .arg(expired.size())
                                         .arg(missing.size())));
    EXPECT_TRUE(log.lines().contains("Skipped an unreadable Record index file: " + idFor(count) +
                                     ".json not a JSON object"));
    EXPECT_FALSE(QFile::exists(indexFile(idFor(count + 1)) + ".part"));
    // The orphan poster stays: a store that could not read every index file deletes no posters.
    EXPECT_TRUE(QFile::exists(records() + "/" + RecordsFolder::posterFileNameFor(idFor(count + 2))));
    // Record 53 is one of the videos that stay complete.
    EXPECT_TRUE(QFile::exists(records() + "/" + RecordsFolder::posterFileNameFor(idFor(53))));
}

TEST_F(RecordsStore, UnreadableIndexFileKeepsEveryPoster) {
    writeIndex({complete('a')});
    // One byte over the size limit, so the file is refused whatever it holds.
    writeFile(indexFile(idOf('b')), QByteArray(65'537, ' '));
    // This poster may belong to the record that could not be read. The store cannot tell it from
    // an orphan, so it has to stay.
    writeFile(records() + "/posters/" + idOf('b') + ".jpg");
    RecordsNotifier& store = openReady();
    EXPECT_TRUE(store.indexLoadHadErrors());
    EXPECT_EQ(store.state().size(), 1);
    EXPECT_TRUE(QFile::exists(records() + "/posters/" + idOf('b') + ".jpg"));
}

TEST_F(RecordsStore, FailedStartUpFailsEveryOperation) {
    QDir().mkpath(dir_.filePath("elsewhere"));
    // A records folder that is itself a link is refused, which makes start-up fail.
    ASSERT_TRUE(QFile::link(dir_.filePath("elsewhere"), records()));
    LogCapture log;
    RecordsNotifier& store = open();
    EXPECT_EQ(failureOf(store.ready()), "Invalid app-owned Record path");
    // Later operations report the start-up error again instead of working on a store that was not
    // loaded.
    EXPECT_EQ(failureOf(store.flushRecordsIfDirty()), "Invalid app-owned Record path");
    EXPECT_EQ(failureOf(store.createRequestedRecord({}, {}, idOf('a'), RecordKind::photo,
                                                    CaptureQuality::high, {})),
              "Invalid app-owned Record path");
    // A failed start-up does not count as initialized, although ready() has finished.
    EXPECT_FALSE(store.initialized().state());
    EXPECT_TRUE(LogCapture::lines().join('\n').contains("Records initialization failed"));
}

TEST_F(RecordsStore, CreatingIsIdempotentOrderedAndWritten) {
    RecordsNotifier& store = openReady();
    const RecordEntry first = awaitTask(
        store.createRequestedRecord(QStringLiteral("Phone"), QStringLiteral("fp"), idOf('b'),
                                    RecordKind::photo, CaptureQuality::high, QStringLiteral("Front")));
    EXPECT_EQ(first.status, RecordStatus::requested);
    EXPECT_EQ(indexBytes(idOf('b')), recordToJson(first));
    // The same id, fingerprint, kind and quality give back the stored record. The alias and webcam
    // name are left out here, so they take no part in the comparison and do not overwrite what was
    // stored.
    EXPECT_EQ(awaitTask(store.createRequestedRecord({}, QStringLiteral("fp"), idOf('b'), RecordKind::photo,
                                                    CaptureQuality::high, {})),
              first);
    // The same id with another quality is a different request and therefore a conflict.
    EXPECT_EQ(failureOf(store.createRequestedRecord({}, QStringLiteral("fp"), idOf('b'), RecordKind::photo,
                                                    CaptureQuality::standard, {})),
              "Record operation failed (conflict)");
    EXPECT_EQ(failureOf(store.createRequestedRecord({}, {}, "not-an-id", RecordKind::photo,
                                                    CaptureQuality::high, {})),
              "Invalid Record metadata (id)");
    // Created later, so it comes first; should both fall on the same instant, its id still sorts
    // before b.
    const RecordEntry later = awaitTask(
        store.createRequestedRecord({}, {}, idOf('a'), RecordKind::video, CaptureQuality::high, {}));
    ASSERT_EQ(store.state().size(), 2);
    EXPECT_EQ(store.state()[0], later);
    EXPECT_EQ(store.requireRecord(idOf('b')), first);
    // findRecord answers an unknown id with null, while requireRecord throws an error with the
    // status and code checked here.
    try {
        store.requireRecord(idOf('z'));
        ADD_FAILURE();
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.code(), "artifact-not-found");
    }
}

TEST_F(RecordsStore, TransitionsFollowTheStatusMachine) {
    writeIndex({});
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord({}, {}, idOf('a'), RecordKind::video, CaptureQuality::high, {}));
    // A requested record cannot jump to complete; it has to pass through the statuses in between.
    EXPECT_EQ(failureOf(store.transitionRecord(idOf('a'), RecordStatus::complete)),
              "Record operation failed (invalidState)");
    EXPECT_EQ(failureOf(store.transitionRecord(idOf('z'), RecordStatus::capturing)),
              "Record operation failed (notFound)");
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::recording,
                                     {.capturedAt = capturedAt, .webcamName = QStringLiteral("Cam")}));
    // Size, digest and dimensions arrive with this step and stay with the record through the later
    // ones.
    awaitTask(store.transitionRecord(
        idOf('a'), RecordStatus::finalizing,
        {.width = 1920, .height = 1080, .fileSize = 9, .sha256 = digest, .durationMs = 5}));
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::awaitingTransfer));
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::transferring));

    // Tolerant: overtaken changes are ignored, allowed ones happen, others fail and are logged.
    EXPECT_EQ(awaitTask(store.transitionRecord(idOf('a'), RecordStatus::finalizing, {}, true)).status,
              RecordStatus::transferring);
    {
        // Limited to this block, so the line found below must come from the call made here.
        LogCapture log;
        EXPECT_EQ(failureOf(store.transitionRecord(idOf('a'), RecordStatus::finalizing)),
                  "Record operation failed (invalidState)");
        EXPECT_TRUE(LogCapture::lines().contains("Rejected an invalid Record transition: id=" + idOf('a') +
                                                 ", current=transferring, next=finalizing"));
    }
    // Going back from transferring to awaitingTransfer is an allowed step, so the tolerant flag
    // does not suppress it.
    EXPECT_EQ(awaitTask(store.transitionRecord(idOf('a'), RecordStatus::awaitingTransfer, {}, true)).status,
              RecordStatus::awaitingTransfer);

    const RecordEntry failed = awaitTask(
        store.transitionRecord(idOf('a'), RecordStatus::failed, {.errorCode = QStringLiteral("ice-failed")}));
    EXPECT_EQ(failed.errorCode, "ice-failed");
    // Failing adds the error code and keeps the facts gathered before, which a later retry builds
    // on.
    EXPECT_EQ(failed.webcamName, "Cam");
    EXPECT_EQ(failed.durationMs, 5);
    EXPECT_EQ(indexBytes(idOf('a')), recordToJson(failed));
    // Only an explicit retry leaves failed; failRecord does nothing where failing is not allowed.
    EXPECT_EQ(failureOf(store.transitionRecord(idOf('a'), RecordStatus::awaitingTransfer)),
              "Record operation failed (invalidState)");
    // Neither the record that has already failed nor the unknown id raises an error, and the first
    // error code is the one that stays.
    awaitTask(store.failRecord(idOf('a'), QStringLiteral("encoder-failed")));
    awaitTask(store.failRecord(idOf('z'), QStringLiteral("encoder-failed")));
    EXPECT_EQ(store.requireRecord(idOf('a')).errorCode, "ice-failed");
}

// A change replaces its entry where it stands in the published list and tells its watchers which one
// it was; a reader that kept the list before keeps it as it was. Other changes say nothing of the kind.
TEST_F(RecordsStore, AChangeReplacesItsEntryWhereItStandsAndKeptListsStayAsTheyWere) {
    writeIndex({complete('a', RecordKind::photo, "2024-01-05T09:29:00.000Z"),
                complete('b', RecordKind::photo, "2024-01-05T09:28:00.000Z")});
    RecordsNotifier& store = openReady();
    // Filled inside the signal handler, because lastReplacement() describes the latest change and
    // would be out of date later.
    struct Heard {
        std::optional<RecordReplacement> replaced;
        RecordStatus statusThere = RecordStatus::requested;
    };
    std::vector<Heard> heard;
    // Connected after start-up, so its signals are not counted.
    QObject::connect(&store, &NotifierBase::changed, [&] {
        Heard h{store.lastReplacement(), RecordStatus::requested};
        // The position is looked up at once: by the time the signal comes, the new list must
        // already be published.
        if (h.replaced)
            h.statusThere = store.state().at(h.replaced->position).status;
        heard.push_back(h);
    });

    awaitTask(store.createRequestedRecord({}, {}, idOf('c'), RecordKind::photo, CaptureQuality::high, {}));
    awaitTask(store.createRequestedRecord({}, {}, idOf('d'), RecordKind::photo, CaptureQuality::high, {}));
    ASSERT_EQ(heard.size(), 2u);
    // Creating a record inserts an entry and shifts others, so it is not announced as a
    // replacement.
    EXPECT_FALSE(heard.back().replaced);
    // d, c, a, b: the newest first.
    const QList<RecordEntry> kept = store.state();

    // In the order d, c, a, b, record c stands at position 1 and d at position 0.
    awaitTask(store.transitionRecord(idOf('c'), RecordStatus::capturing, {.capturedAt = capturedAt}));
    awaitTask(
        store.transitionRecord(idOf('d'), RecordStatus::failed, {.errorCode = QStringLiteral("ice-failed")}));
    ASSERT_EQ(heard.size(), 4u);
    ASSERT_TRUE(heard[2].replaced);
    EXPECT_EQ(heard[2].replaced->position, 1);
    EXPECT_EQ(heard[2].replaced->previous.status, RecordStatus::requested);
    EXPECT_EQ(heard[2].statusThere, RecordStatus::capturing);
    ASSERT_TRUE(heard[3].replaced);
    EXPECT_EQ(heard[3].replaced->position, 0);
    EXPECT_EQ(heard[3].statusThere, RecordStatus::failed);
    EXPECT_EQ(stored('c').status, RecordStatus::capturing);
    EXPECT_EQ(stored('d').status, RecordStatus::failed);

    // The list was taken before the two changes, so its entries for d and c must still read as
    // requested.
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept.at(0).status, RecordStatus::requested);
    EXPECT_EQ(kept.at(1).status, RecordStatus::requested);

    // A deletion gives one more signal, and like a creation it carries no replacement.
    awaitTask(store.deleteFinishedRecords({idOf('d')}));
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_FALSE(heard.back().replaced);
    EXPECT_EQ(store.state().size(), 3);
}

TEST_F(RecordsStore, VerifiedCommitNeedsTheFilesAndTheIndexWrite) {
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord(QStringLiteral("Desk"), {}, idOf('a'), RecordKind::video,
                                          CaptureQuality::high, {}));
    // Takes the record step by step to transferring, the status from which the commits below are
    // tried.
    for (RecordStatus s : {RecordStatus::recording, RecordStatus::finalizing, RecordStatus::awaitingTransfer,
                           RecordStatus::transferring})
        awaitTask(store.transitionRecord(idOf('a'), s, {.capturedAt = capturedAt}));
    const QString media = "Desk_20240105_093000.mp4";
    const QString poster = "posters/" + idOf('a') + ".jpg";
    // The attempts differ in the claimed size alone, so each result below comes from the size or
    // from what is on disk.
    auto commit = [&](qint64 size) {
        return store.commitVerifiedRecord(idOf('a'), capturedAt.addMicroseconds(7), media, poster, size,
                                          digest, 1280, 720, 4000);
    };
    // No media file exists yet.
    EXPECT_EQ(failureOf(commit(6)), "Record operation failed (fileUnavailable)");
    writeFile(records() + "/" + media, "123456");
    // The file has 6 bytes and 7 are claimed. The poster is missing too, so the size is checked
    // before the poster.
    EXPECT_EQ(failureOf(commit(7)), "Record operation failed (fileSizeMismatch)");
    // The size is right now, and the missing poster is what stops the commit.
    EXPECT_EQ(failureOf(commit(6)), "Record operation failed (fileUnavailable)");
    writeFile(records() + "/" + poster);

    // An index file that cannot be replaced keeps the record as it was.
    const QByteArray before = indexBytes(idOf('a'));
    QFile::remove(indexFile(idOf('a')));
    // A folder under the file's name cannot be replaced by a file, which makes the index write
    // fail. The old file has to go first, or the folder could not be created.
    QDir().mkpath(indexFile(idOf('a')));
    EXPECT_EQ(failureOf(commit(6)), "Invalid app-owned Record path");
    // A commit publishes complete only after the index is written, unlike an ordinary transition,
    // whose new status shows even when its write fails.
    EXPECT_EQ(store.requireRecord(idOf('a')).status, RecordStatus::transferring);
    QDir().rmdir(indexFile(idOf('a')));

    // The same call succeeds once the obstacle is gone, so the failed attempts leave nothing that
    // blocks a repeat.
    const RecordEntry completed = awaitTask(commit(6));
    EXPECT_EQ(completed.status, RecordStatus::complete);
    EXPECT_EQ(completed.posterFileName, poster);
    EXPECT_EQ(store.requireRecord(idOf('a')), completed);
    EXPECT_EQ(indexBytes(idOf('a')), recordToJson(completed));
    EXPECT_NE(before, indexBytes(idOf('a')));
    // A complete record cannot be committed again, even with the same values.
    EXPECT_EQ(failureOf(commit(6)), "Record operation failed (invalidState)");
    EXPECT_TRUE(awaitTask(store.checkRecordMediaAvailable(idOf('a'))));
}

TEST_F(RecordsStore, DeletingFinishedRecords) {
    const RecordEntry photo = complete('a');
    const RecordEntry removedByHand = complete('b');
    const RecordEntry video = complete('c', RecordKind::video, "2024-01-05T09:29:00.000Z", true);
    writeIndex({photo, removedByHand, video});
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord({}, {}, idOf('d'), RecordKind::photo, CaptureQuality::high, {}));
    // Removed after start-up, so the store still takes this record for complete when the deletion
    // begins.
    QFile::remove(records() + "/" + *removedByHand.mediaFileName);

    // The video's media cannot be deleted (a folder stands in its place): it keeps its poster and stays
    // complete.
    const QString videoMedia = records() + "/" + *video.mediaFileName;
    QFile::remove(videoMedia);
    QDir().mkpath(videoMedia);
    const QSet<QString> ids{idOf('a'), idOf('b'), idOf('c'), idOf('d'), idOf('z')};
    // Record a is deleted. Records b, c and d are kept and make up the second number: lost media,
    // media that cannot be deleted, and not finished. The unknown z counts in neither.
    EXPECT_EQ(awaitTask(store.deleteFinishedRecords(ids)), (RecordsDeleteResult{1, 3}));
    EXPECT_FALSE(store.findRecord(idOf('a')));
    EXPECT_FALSE(QFile::exists(records() + "/" + *photo.mediaFileName));
    EXPECT_FALSE(QFile::exists(indexFile(idOf('a'))));
    // Media found to be gone turns the record into missingFile the first time; the next deletion
    // removes it.
    EXPECT_EQ(stored('b').status, RecordStatus::missingFile);
    EXPECT_EQ(indexBytes(idOf('b')), recordToJson(stored('b')));
    EXPECT_EQ(stored('c'), video);
    // The media is deleted before the poster, so a failure there leaves the poster in place.
    EXPECT_TRUE(QFile::exists(records() + "/" + *video.posterFileName));
    EXPECT_EQ(stored('d').status, RecordStatus::requested);

    QDir().rmdir(videoMedia);
    writeFile(videoMedia);
    // Now b and c go and d is still kept; a has become unknown like z and is no longer counted.
    EXPECT_EQ(awaitTask(store.deleteFinishedRecords(ids)), (RecordsDeleteResult{2, 1}));
    EXPECT_FALSE(QFile::exists(records() + "/" + *video.posterFileName));
    EXPECT_EQ(store.state().size(), 1);
}

TEST_F(RecordsStore, RetryReopensOnlyFailedRecords) {
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord({}, {}, idOf('a'), RecordKind::photo, CaptureQuality::high, {}));
    // Retry is for failed records; this one is still requested.
    EXPECT_EQ(failureOf(store.retryRecord(idOf('a'))), "Record operation failed (invalidState)");
    EXPECT_EQ(failureOf(store.retryRecord(idOf('z'))), "Record operation failed (notFound)");
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::capturing, {.capturedAt = capturedAt}));
    // The facts given here belong to a finished capture, which is why a retry can resume at the
    // transfer.
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::finalizing,
                                     {.width = 640, .height = 480, .fileSize = 5, .sha256 = digest}));
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::awaitingTransfer));
    awaitTask(store.transitionRecord(idOf('a'), RecordStatus::failed,
                                     {.errorCode = QStringLiteral("artifact-size-mismatch")}));
    const RecordEntry reopened = awaitTask(store.retryRecord(idOf('a')));
    // Back to waiting for the transfer, not to requested, and with the old error code cleared.
    EXPECT_EQ(reopened.status, RecordStatus::awaitingTransfer);
    EXPECT_EQ(reopened.errorCode, std::nullopt);
    EXPECT_EQ(store.requireRecord(idOf('a')), reopened);
    EXPECT_EQ(indexBytes(idOf('a')), recordToJson(reopened));
}

TEST_F(RecordsStore, RemovingCanceledRecords) {
    writeIndex({complete('a')});
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord({}, {}, idOf('b'), RecordKind::video, CaptureQuality::high, {}));
    awaitTask(store.createRequestedRecord({}, {}, idOf('c'), RecordKind::photo, CaptureQuality::high, {}));
    awaitTask(store.transitionRecord(idOf('c'), RecordStatus::canceled));
    // A complete record may not be canceled; an unknown one is not there to remove.
    EXPECT_FALSE(awaitTask(store.removeCanceledRecord(idOf('a'))));
    EXPECT_FALSE(awaitTask(store.removeCanceledRecord(idOf('z'))));
    // Record b is still requested and c is already canceled. Both are removed, so a caller need
    // not cancel first.
    EXPECT_TRUE(awaitTask(store.removeCanceledRecord(idOf('b'))));
    EXPECT_TRUE(awaitTask(store.removeCanceledRecord(idOf('c'))));
    EXPECT_EQ(store.state().size(), 1);
    EXPECT_FALSE(store.findRecord(idOf('b')));
    EXPECT_FALSE(QFile::exists(indexFile(idOf('b'))));
    EXPECT_FALSE(QFile::exists(indexFile(idOf('c'))));
    EXPECT_TRUE(QFile::exists(indexFile(idOf('a'))));
}

TEST_F(RecordsStore, MediaChecksRunOncePerInterval) {
    const RecordEntry a = complete('a');
    const RecordEntry b = complete('b');
    writeIndex({a, b});
    RecordsNotifier& store = openReady();
    QFile::remove(records() + "/" + *a.mediaFileName);
    // Both calls are made before either is awaited, so the second has to cope with a check already
    // under way, and both must finish.
    QCoro::Task<void> first = store.verifyRecordFilesExist();
    QCoro::Task<void> joined = store.verifyRecordFilesExist();
    awaitTask(std::move(first));
    awaitTask(std::move(joined));
    EXPECT_EQ(stored('a').status, RecordStatus::missingFile);
    EXPECT_EQ(indexBytes(idOf('a')), recordToJson(stored('a')));

    // Within 5 s nothing is checked again; a direct check still sees the change.
    QFile::remove(records() + "/" + *b.mediaFileName);
    awaitTask(store.verifyRecordFilesExist());
    EXPECT_EQ(stored('b').status, RecordStatus::complete);
    // The direct check ignores the interval and also stores what it finds, as the next line shows.
    EXPECT_FALSE(awaitTask(store.checkRecordMediaAvailable(idOf('b'))));
    EXPECT_EQ(stored('b').status, RecordStatus::missingFile);
    // An unknown id is answered with false and not with an error.
    EXPECT_FALSE(awaitTask(store.checkRecordMediaAvailable(idOf('z'))));
}

TEST_F(RecordsStore, OperationsAfterDisposeFail) {
    RecordsNotifier& store = openReady();
    // The fixture disposes of the store once more at the end of the test.
    store.dispose();
    EXPECT_EQ(failureOf(store.flushRecordsIfDirty()), "Records provider is disposed");
}

TEST_F(RecordsStore, FlushWritesWhatAFailedWriteLeft) {
    RecordsNotifier& store = openReady();
    awaitTask(store.createRequestedRecord({}, {}, idOf('a'), RecordKind::photo, CaptureQuality::high, {}));
    QFile::remove(indexFile(idOf('a')));
    // Blocks the index write with a folder in the file's place.
    QDir().mkpath(indexFile(idOf('a')));
    EXPECT_EQ(
        failureOf(store.transitionRecord(idOf('a'), RecordStatus::capturing, {.capturedAt = capturedAt})),
        "Invalid app-owned Record path");
    // The state already shows the change; the write follows with the next flush.
    EXPECT_EQ(store.requireRecord(idOf('a')).status, RecordStatus::capturing);
    // With the folder gone the flush can write. It is given no id, so the store itself has to
    // remember which record was left unwritten.
    QDir().rmdir(indexFile(idOf('a')));
    awaitTask(store.flushRecordsIfDirty());
    EXPECT_EQ(indexBytes(idOf('a')), recordToJson(store.requireRecord(idOf('a'))));
}

TEST_F(RecordsStore, ContainerBuildsTheStoreOnThePersistenceFolders) {
    writeIndex({complete('a')});
    // Replaces the persistence service with one on this fixture's folders; the store built by the
    // container must take its paths from there.
    Container container(
        {Container::overrideWith(persistenceProvider, std::make_shared<PersistenceService>(
                                                          PreferencesStore::open(dir_.filePath("prefs.json")),
                                                          records(), temp(), LocaleControl{}))});
    RecordsNotifier& store = container.read(recordsProvider);
    // Reading the provider builds the store but does not wait for its start-up.
    EXPECT_FALSE(container.read(recordsInitializedProvider).state());
    awaitTask(store.ready());
    EXPECT_TRUE(container.read(recordsInitializedProvider).state());
    // The one record written above shows that the container's store opened the same folder.
    EXPECT_EQ(store.state().size(), 1);
    // The fixture closes just the store in store_, which stays empty here, so this one is disposed
    // of by hand.
    store.dispose();
}
