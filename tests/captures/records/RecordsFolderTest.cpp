/*
 * Checks, in fresh temporary directories, how names become paths in the records folder, which
 * files the capture temp folder purges or accepts, and how index files are written and loaded. The
 * tests put real files and links on disk and then ask for the refusal as well as the success.
 * Names are judged by their text, links and leftovers by what stands on disk. The index test
 * reuses one folder through several loads, so its later numbers depend on the files written
 * earlier in it.
 */
#include "captures/records/RecordsFolder.h"

#include "captures/records/CaptureTempFolder.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordsIndexLoader.h"
#include "core/wire/ApiError.h"
#include "core/wire/UtcTimestamp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace {

// Thirty-two hex digits, the form uploadTempPathFor takes as an id; the text "nonce" is refused
// there.
const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");

// Creates missing parent folders first, so a test may write below Records before anything else
// made it. A failed open is recorded as a test failure but returns from this helper alone; the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Sets access and modification time together, in whole seconds: 25 hours puts both 90,000 s before
// now.
void setAgeHours(const QString& path, double hours) {
    const double when = double(QDateTime::currentSecsSinceEpoch()) - hours * 3600;
    struct timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

TEST(RecordsFolder, RelativeNamesStayInside) {
    QTemporaryDir dir;
    // Records is not created in this test, so checking and resolving names must work before the
    // folder exists.
    const RecordsFolder folder(dir.filePath("Records"));
    struct Case {
        QString name;
        bool valid;
    };
    // Empty, "." and ".." segments, backslashes and control characters make a name invalid. "..a"
    // is valid because a segment is compared as a whole, not by its leading dots.
    const Case cases[] = {
        {"", false},          {"/a", false},     {"a/", false},       {"a//b", false},
        {"./a", false},       {"a/../b", false}, {"..", false},       {"a\\b", false},
        {"a\tb", false},      {"a\x7f", false},  {".metadata", true}, {"posters/" + id + ".jpg", true},
        {"Desk_1.mp4", true}, {"..a", true},
    };
    for (const Case& c : cases) {
        // The predicate and the throwing resolver are held to the same table, so they cannot drift
        // apart.
        EXPECT_EQ(RecordsFolder::isValidRecordRelativeName(c.name), c.valid) << c.name.toStdString();
        if (c.valid)
            EXPECT_EQ(folder.resolveRecordFile(c.name), folder.path() + "/" + c.name);
        else
            EXPECT_THROW(folder.resolveRecordFile(c.name), RecordPathError) << c.name.toStdString();
    }
    // Containment is exact and case-sensitive: a sibling sharing the prefix is outside.
    EXPECT_THROW(folder.checkInsideRecordsFolder(dir.filePath("Records2/a")), RecordPathError);
    EXPECT_THROW(folder.checkInsideRecordsFolder(dir.filePath("records/a")), RecordPathError);
    // The folder itself does not count as inside, so a path to it cannot pass for a path to a
    // file.
    EXPECT_THROW(folder.checkInsideRecordsFolder(folder.path()), RecordPathError);
    // Dots are resolved before the comparison: Records/x/../a comes to Records/a, although x does
    // not exist.
    EXPECT_NO_THROW(folder.checkInsideRecordsFolder(dir.filePath("Records/x/../a")));
    EXPECT_THROW(RecordsFolder::posterFileNameFor(u"../../etc/passwd"), RecordPathError);
}

TEST(RecordsFolder, LinksAreNeverFollowed) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("elsewhere"));
    writeFile(dir.filePath("outside.mp4"));

    // A records folder that is a link fails, and so does a posters folder that leads outside.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("Linked")));
    // The link's target exists and is a folder, so it is the link that is refused, not a missing
    // path.
    EXPECT_THROW(RecordsFolder(dir.filePath("Linked")).ensureRecordsFolder(), RecordPathError);
    QDir().mkpath(dir.filePath("Records"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("Records/posters")));
    const RecordsFolder folder(dir.filePath("Records"));
    EXPECT_THROW(folder.ensureRecordsFolder(), RecordPathError);
    // Removes the link and not the folder it points to; the same object then passes, so the
    // earlier failure is not remembered.
    QFile::remove(dir.filePath("Records/posters"));
    folder.ensureRecordsFolder();

    // A media name that is a link to a file outside neither exists nor can be deleted.
    ASSERT_TRUE(QFile::link(dir.filePath("outside.mp4"), folder.resolveRecordFile(u"Desk_1.mp4")));
    EXPECT_FALSE(folder.recordFileExists(u"Desk_1.mp4"));
    // Not missing either: something occupies the name. A caller must not read "does not exist" as
    // "missing".
    EXPECT_FALSE(folder.isRecordFileMissing(u"Desk_1.mp4"));
    // The flag forgives an absent file, as the two gone.mp4 calls below show; it does not make a
    // link deletable.
    EXPECT_THROW(folder.deleteRecordFile(u"Desk_1.mp4", true), RecordPathError);
    EXPECT_TRUE(QFile::exists(dir.filePath("outside.mp4")));
    EXPECT_NO_THROW(folder.deleteRecordFile(u"gone.mp4", true));
    EXPECT_THROW(folder.deleteRecordFile(u"gone.mp4", false), RecordPathError);
}

TEST(RecordsFolder, MediaNamesAndTemporaries) {
    QTemporaryDir dir;
    const RecordsFolder folder(dir.filePath("Records"));
    // The fraction .900 is cut off, not rounded up, so the name below ends in 093000.
    const Instant at = parseUtcTimestamp(QStringLiteral("2024-01-05T09:30:00.900Z"));
    QSet<QString> reserved;
    // The spaces around the alias are trimmed before it enters the name.
    const RecordMediaName first =
        folder.allocateRecordMediaName(u" Desk ", RecordKind::photo, id, reserved, at);
    EXPECT_EQ(first.name, "Desk_20240105_093000.jpg");
    EXPECT_EQ(first.path, folder.path() + "/Desk_20240105_093000.jpg");
    // Taken by a running transfer (any letter case) or by a file on disk.
    reserved = {"desk_20240105_093000.JPG"};
    writeFile(folder.resolveRecordFile(u"Desk_20240105_093000-2.jpg"));
    // The plain name is reserved in other letter case and -2 is on disk, so the counter, which
    // starts at 2, ends at 3.
    EXPECT_EQ(folder.allocateRecordMediaName(u"Desk", RecordKind::photo, id, reserved, at).name,
              "Desk_20240105_093000-3.jpg");
    // The chosen name is added to the caller's set, which keeps a second transfer from taking it
    // before the file exists.
    EXPECT_TRUE(reserved.contains("Desk_20240105_093000-3.jpg"));
    // The id is validated even though the allocated name does not contain it.
    EXPECT_THROW(folder.allocateRecordMediaName(u"Desk", RecordKind::photo, u"../x", reserved, at),
                 RecordPathError);

    const QString media = folder.resolveRecordFile(u"Desk_20240105_093000.mp4");
    // The id goes between stem and extension, in the same folder, so the finished upload can be
    // renamed into place.
    EXPECT_EQ(folder.uploadTempPathFor(media, id),
              folder.path() + "/Desk_20240105_093000." + id + ".uploading.mp4");
    EXPECT_THROW(folder.uploadTempPathFor(media, u"nonce"), RecordPathError);
    EXPECT_THROW(folder.uploadTempPathFor(dir.filePath("x.mp4"), id), RecordPathError);
}

TEST(RecordsFolder, CaptureTempPurgeKeepsRecentAndForeignFiles) {
    QTemporaryDir dir;
    const CaptureTempFolder temp(dir.filePath("capture-temp"));
    // A folder that does not exist yet purges as zero files instead of failing.
    EXPECT_EQ(temp.purgeCaptureTemp(Instant::nowUtc()), 0);
    const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    struct Case {
        QString name;
        double ageHours;
        bool kept;
    };
    // The age limit lies between 23 and 25 hours. Age alone is not enough: notes.txt and the
    // upper-case UUID are 100 hours old and stay, because their names are not of a form the purge
    // knows. Four rows are left to delete.
    const Case cases[] = {
        {uuid + ".jpg", 23, true},
        {uuid + ".mp4", 25, false},
        {uuid + "_poster.jpg", 25, false},
        {id + ".manifest.json", 25, false},
        {id + ".manifest.json." + id + ".uploading", 25, false},
        {"notes.txt", 100, true},
        {uuid.toUpper() + ".jpg", 100, true},
    };
    for (const Case& c : cases) {
        writeFile(temp.path() + "/" + c.name);
        // The age must be set after the write, which would otherwise reset the modification time
        // to now.
        setAgeHours(temp.path() + "/" + c.name, c.ageHours);
    }
    EXPECT_EQ(temp.purgeCaptureTemp(Instant::nowUtc()), 4);
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(temp.path() + "/" + c.name), c.kept) << c.name.toStdString();

    EXPECT_NO_THROW(temp.requireCaptureTempFile(temp.path() + "/" + uuid + ".jpg"));
    writeFile(dir.filePath("secret.jpg"));
    ASSERT_TRUE(QFile::link(dir.filePath("secret.jpg"), temp.path() + "/link.jpg"));
    // In order: an absent file, the folder itself, a path outside, a link inside that leads out,
    // and a sibling folder sharing the name prefix, reached through dots.
    for (const QString& bad : {temp.path() + "/missing.jpg", temp.path(), dir.filePath("x.jpg"),
                               temp.path() + "/link.jpg", temp.path() + "/../capture-temp2/x.jpg"}) {
        // Caught by hand because the status and code of the error matter, not just its type; a
        // call that returns is reported as a failure.
        try {
            temp.requireCaptureTempFile(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const ApiError& error) {
            EXPECT_EQ(error.status(), 422);
            EXPECT_EQ(error.code(), "capture-write-failed");
        }
    }
}

TEST(RecordsFolder, IndexSkipsBadFilesAndDeletesPartFiles) {
    QTemporaryDir dir;
    const RecordsIndexLoader loader(dir.filePath("Records"));
    const QString index = loader.ensureIndexFolder();
    auto entry = [](const QString& recordId, const char* requestedAt) {
        return newRequestedRecord(recordId, RecordKind::photo, CaptureQuality::high,
                                  parseUtcTimestamp(QString::fromLatin1(requestedAt)), {},
                                  QStringLiteral("Desk"), {});
    };
    const QString a = QString(32, 'a'), b = QString(32, 'b'), c = QString(32, 'c');
    // Handed over out of order on purpose: b before a at the same time, and the newest, c, last.
    loader.writeRecordIndex({entry(b, "2024-01-05T09:30:00.000Z"), entry(a, "2024-01-05T09:30:00.000Z"),
                             entry(c, "2024-01-06T09:30:00.000Z")},
                            {});
    EXPECT_EQ(QFile(index + "/" + a + ".json").size(),
              recordToJson(entry(a, "2024-01-05T09:30:00.000Z")).size());

    // Exactly at the size limit is read; one byte more is not.
    QByteArray padded = recordToJson(entry(a, "2024-01-05T09:30:00.000Z"));
    // The padding goes before the closing brace. The key with its punctuation takes 8 bytes and
    // the end quote 1, so a JSON of n bytes grows by 9 + (65,536 - n - 9) to exactly 65,536.
    padded.insert(padded.size() - 1, ",\"pad\":\"" + QByteArray(65'536 - padded.size() - 9, 'x') + "\"");
    ASSERT_EQ(padded.size(), 65'536);
    writeFile(index + "/" + a + ".json", padded);
    RecordIndexLoad load = loader.loadRecordIndex();
    EXPECT_FALSE(load.hadErrors);
    ASSERT_EQ(load.entries.size(), 3);
    // Newest first, then by id where times are equal.
    EXPECT_EQ(load.entries[0].id, c);
    EXPECT_EQ(load.entries[1].id, a);
    EXPECT_EQ(load.entries[2].id, b);

    // The inserted space brings the file to 65,537 bytes.
    writeFile(index + "/" + a + ".json", padded.insert(10, ' '));
    writeFile(index + "/" + b + ".json.part", "half");
    // The file is named for d but holds the record of c; a name that disagrees with its content is
    // an error.
    writeFile(index + "/" + QString(32, 'd') + ".json", recordToJson(entry(c, "2024-01-05T09:30:00.000Z")));
    writeFile(index + "/notes.txt", "ignored");
    load = loader.loadRecordIndex();
    EXPECT_TRUE(load.hadErrors);
    // Files b and c remain good; a is too long and d is mismatched.
    ASSERT_EQ(load.entries.size(), 2);
    EXPECT_FALSE(QFile::exists(index + "/" + b + ".json.part"));
    EXPECT_TRUE(QFile::exists(index + "/notes.txt"));

    // The second list names the records whose index files are deleted; its ids are validated
    // before they become paths.
    loader.writeRecordIndex({}, {c});
    EXPECT_FALSE(QFile::exists(index + "/" + c + ".json"));
    EXPECT_THROW(loader.writeRecordIndex({}, {"../x"}), RecordPathError);
}
