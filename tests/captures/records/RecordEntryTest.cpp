/*
 * Exercises capture records through their whole life: building, validating, changing status,
 * copying with changes, and reading and writing JSON. Small helpers build a requested video and
 * complete entries that sit on several limits; the tables then change such entries and name the
 * rule that must break. A golden index file fixes the written bytes, and a long list of edited
 * texts holds recordFromJsonText to the outcome of the general JSON reading. The remaining tests
 * cover alias clean-up, file numbering and the capture time in media names.
 */
#include "captures/records/RecordEntry.h"

#include "captures/records/RecordErrors.h"
#include "captures/records/RecordNames.h"
#include "captures/records/RecordTransitions.h"
#include "core/wire/FormatError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Lower-case hexadecimal; the validation table shows that the same id in upper case is refused.
const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
// Sixteen digits repeated four times give the 64 hexadecimal digits of a SHA-256 digest.
const QString digest = QStringLiteral("0123456789abcdef").repeated(4);
// The media names below carry this instant as 20240105_093000.
const Instant capturedAt = parseUtcTimestamp(QStringLiteral("2024-01-05T09:30:00.000Z"));
const Instant requestedAt = parseUtcTimestamp(QStringLiteral("2024-01-05T09:29:58.500Z"));

// Sets the status directly, without a transition check or validation. The entry may therefore be
// invalid: with capturing it lacks capturedAt, which one validation row relies on.
RecordEntry video(RecordStatus status = RecordStatus::requested) {
    RecordEntry e = newRequestedRecord(id, RecordKind::video, CaptureQuality::standard, requestedAt,
                                       QStringLiteral("fp"), QStringLiteral("Desk"), std::nullopt);
    e.status = status;
    return e;
}

// Fills in what a complete video needs. Height and duration sit on their upper limits, so adding
// one to either breaks a rule.
RecordEntry completeVideo() {
    RecordEntry e = video(RecordStatus::complete);
    e.mediaFileName = "Desk_20240105_093000.mp4";
    e.fileSize = 1000;
    e.sha256 = digest;
    e.capturedAt = capturedAt;
    e.completedAt = capturedAt;
    e.width = 1920;
    e.height = 1080;
    // Thirty minutes in milliseconds, the longest video accepted; 1'800'001 breaks the duration
    // rule.
    e.durationMs = 1'800'000;
    return e;
}

// Starts from the complete video, so digest and times carry over, and then replaces what differs
// for a photo.
RecordEntry completePhoto() {
    RecordEntry e = completeVideo();
    e.kind = RecordKind::photo;
    e.mediaFileName = "Desk_20240105_093000.jpg";
    // Must be cleared, because a photo with any duration at all, such as 5 ms, breaks the duration
    // rule.
    e.durationMs.reset();
    e.width = e.height = 4096;
    // 32 MiB, that is 32 * 1024 * 1024 bytes, the largest photo accepted; one byte more breaks the
    // fileSize rule.
    e.fileSize = 33'554'432;
    return e;
}

// The name of the first rule the entry breaks, or "" when it is valid.
std::string brokenRule(const RecordEntry& entry) {
    try {
        // Validation stops at the first broken rule by throwing. Another kind of exception is not
        // caught here and fails the calling test.
        validateRecordEntry(entry);
    } catch (const RecordValidationError& error) {
        return QString(nameOf(error.code())).toStdString();
    }
    return "";
}

// Takes the entry by value, so the change is made to a copy and the result can be used directly
// inside a table row.
template <typename F> RecordEntry changed(RecordEntry e, F change) {
    change(e);
    return e;
}

QByteArray golden(const char* name) {
    QFile file(sourcePath(QStringLiteral("tests/captures/golden/%1").arg(QLatin1String(name))));
    // ASSERT_TRUE cannot be used in a function that returns a value, so a file that does not open
    // is recorded as a failure and the reading goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(RecordEntry, GoldenIndexFileReadsAndWritesByteForByte) {
    const QByteArray bytes = golden("record-index.json");
    const RecordEntry read = recordFromJson(decodeJson(bytes).toObject());
    // Reading does not validate, so this is a separate step; it throws, and so fails the test, if
    // the golden record breaks a rule.
    validateRecordEntry(read);
    EXPECT_EQ(read.status, RecordStatus::complete);
    // The quotes, the umlaut and the emoji make the byte comparison below cover escaping and UTF-8
    // output too.
    EXPECT_EQ(read.webcamName, QString::fromUtf8("Kamera \"Süd\" 🎥"));
    EXPECT_EQ(read.posterFileName, "posters/" + id + ".jpg");
    EXPECT_FALSE(read.errorCode);
    // Equal bytes also fix the order of the keys, the spacing and the form of numbers and times. A
    // change to any of these would alter the index files written.
    EXPECT_EQ(recordToJson(read), bytes);
    EXPECT_TRUE(
        toText(read).startsWith("RecordEntry(schemaVersion: 1, id: " + id + ", kind: RecordKind.video, "));
    EXPECT_TRUE(toText(read).endsWith(", durationMs: 5000, errorCode: null)"));
}

TEST(RecordEntry, ValidationReportsTheFirstBrokenRule) {
    using E = RecordEntry;
    struct Case {
        const char* name;
        RecordEntry entry;
        // Empty when the entry must be valid, otherwise the name of the rule that must be reported
        // first.
        std::string rule;
    };
    // Limits are tested from both sides where that matters. An alias is counted in code points:
    // 128 emoji take 256 UTF-16 units and pass, while 129 plain letters fail. The largest video,
    // 4'294'967'296 bytes, is 4 GiB and no longer fits in 32 bits. A number at the end of a media
    // name starts at 2 and has no leading zero, so -2 and -10 pass while -1 and -02 fail.
    const Case cases[] = {
        {"complete video at the bounds", completeVideo(), ""},
        {"complete photo at the bounds", completePhoto(), ""},
        {"largest video", changed(completeVideo(), [](E& e) { e.fileSize = 4'294'967'296; }), ""},
        {"schema 2", changed(video(), [](E& e) { e.schemaVersion = 2; }), "schemaVersion"},
        {"upper-case id", changed(video(), [](E& e) { e.id = e.id.toUpper(); }), "id"},
        {"local requestedAt",
         changed(video(), [](E& e) { e.requestedAt = Instant::fromMicroseconds(0, false); }), "requestedAt"},
        {"128 emoji alias",
         changed(video(), [](E& e) { e.captureAlias = QString::fromUtf8("😀").repeated(128); }), ""},
        {"129 code points", changed(video(), [](E& e) { e.captureAlias = QString(129, 'a'); }),
         "captureAlias"},
        {"empty alias", changed(video(), [](E& e) { e.captureAlias = ""; }), "captureAlias"},
        {"tab in webcam name", changed(video(), [](E& e) { e.webcamName = "a\tb"; }), "webcamName"},
        {"DEL in fingerprint", changed(video(), [](E& e) { e.captureFingerprint = "a\x7f"; }),
         "captureFingerprint"},
        {"error code", changed(video(), [](E& e) { e.errorCode = "transfer-expired"; }), ""},
        {"capital error code", changed(video(), [](E& e) { e.errorCode = "Transfer-expired"; }), "errorCode"},
        {"hyphen first", changed(video(), [](E& e) { e.errorCode = "-x"; }), "errorCode"},
        {"65 characters", changed(video(), [](E& e) { e.errorCode = QString(65, 'a'); }), "errorCode"},
        {"video 1081 high", changed(completeVideo(), [](E& e) { e.height = 1081; }), "dimensions"},
        {"width without height", changed(video(), [](E& e) { e.width = 10; }), "dimensions"},
        {"photo one byte too large", changed(completePhoto(), [](E& e) { e.fileSize = 33'554'433; }),
         "fileSize"},
        {"upper-case digest", changed(completeVideo(), [](E& e) { e.sha256 = digest.toUpper(); }), "sha256"},
        {"video too long", changed(completeVideo(), [](E& e) { e.durationMs = 1'800'001; }), "duration"},
        {"video of 0 ms", changed(completeVideo(), [](E& e) { e.durationMs = 0; }), "duration"},
        {"photo with duration", changed(completePhoto(), [](E& e) { e.durationMs = 5; }), "duration"},
        {"numbered name",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000-2.mp4"; }), ""},
        {"numbered 10",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000-10.mp4"; }), ""},
        {"suffix -1", changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000-1.mp4"; }),
         "mediaFileName"},
        {"suffix -02",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000-02.mp4"; }),
         "mediaFileName"},
        {"upper-case extension",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000.MP4"; }),
         "mediaFileName"},
        {"photo extension on video",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "Desk_20240105_093000.jpg"; }),
         "mediaFileName"},
        {"path in name",
         changed(completeVideo(), [](E& e) { e.mediaFileName = "../Desk_20240105_093000.mp4"; }),
         "mediaFileName"},
        {"poster of transferring video",
         changed(video(RecordStatus::transferring),
                 [](E& e) {
                     // video() leaves capturedAt empty, and the capturing row further down shows
                     // that this can be a broken rule of its own.
                     e.capturedAt = capturedAt;
                     // The poster path is tied to the record's own id; a path with another name is
                     // refused below.
                     e.posterFileName = "posters/" + id + ".jpg";
                 }),
         ""},
        {"poster of failed video",
         changed(video(RecordStatus::failed), [](E& e) { e.posterFileName = "posters/" + id + ".jpg"; }),
         "posterFileName"},
        {"poster of another id", changed(completeVideo(), [](E& e) { e.posterFileName = "posters/x.jpg"; }),
         "posterFileName"},
        {"capturing without capturedAt", video(RecordStatus::capturing), "capturedAt"},
        {"complete video without duration", changed(completeVideo(), [](E& e) { e.durationMs.reset(); }),
         "duration"},
        {"complete photo without completedAt", changed(completePhoto(), [](E& e) { e.completedAt.reset(); }),
         "completedAt"},
        {"awaitingTransfer with media name",
         changed(completeVideo(), [](E& e) { e.status = RecordStatus::awaitingTransfer; }), "mediaFileName"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brokenRule(c.entry), c.rule) << c.name;
}

TEST(RecordEntry, TransitionsNeedTheirAuthority) {
    using S = RecordStatus;
    using A = RecordTransitionAuthority;
    struct Case {
        S from, to;
        A authority;
        bool allowed;
    };
    // The same move can pass or fail by authority alone: failed to awaitingTransfer needs
    // explicitRetry. A special authority does not open other moves, so explicitRetry cannot cancel
    // a waiting transfer, and verifiedAtomicCommit cannot turn missingFile back into complete.
    // Moving to the status already held is refused as well.
    const Case cases[] = {
        {S::failed, S::awaitingTransfer, A::explicitRetry, true},
        {S::failed, S::awaitingTransfer, A::ordinary, false},
        {S::transferring, S::complete, A::ordinary, false},
        {S::transferring, S::complete, A::verifiedAtomicCommit, true},
        {S::finalizing, S::complete, A::verifiedAtomicCommit, true},
        {S::complete, S::missingFile, A::ordinary, false},
        {S::complete, S::missingFile, A::localFileReconciliation, true},
        {S::awaitingTransfer, S::canceled, A::explicitRetry, false},
        {S::requested, S::capturing, A::ordinary, true},
        {S::recording, S::canceled, A::ordinary, false},
        {S::transferring, S::awaitingTransfer, A::ordinary, true},
        {S::transferring, S::transferring, A::ordinary, false},
        {S::missingFile, S::complete, A::verifiedAtomicCommit, false},
        {S::canceled, S::requested, A::ordinary, false},
    };
    for (const Case& c : cases) {
        // Just the status is set to match the row; the entry is not validated here, so it may lack
        // fields that the status calls for.
        RecordEntry e = video(c.from);
        EXPECT_EQ(canTransitionRecord(e, c.to, c.authority), c.allowed)
            << nameOf(c.from).data() << " -> " << nameOf(c.to).data() << " as " << nameOf(c.authority).data();
        // For a refused move the throwing form must agree with the yes-or-no form above.
        if (!c.allowed) {
            EXPECT_THROW(requireRecordTransition(e, c.to, c.authority), RecordTransitionError);
        }
    }
}

TEST(RecordEntry, StaleTransitionsInTolerantMode) {
    using S = RecordStatus;
    struct Case {
        S from, to;
        bool stale;
    };
    // A move is stale when the record already has that status or has gone past it: capturing is
    // stale once the transfer runs, and awaitingTransfer is stale when repeated. A failure or
    // cancellation that reaches a record still in progress is news and not stale.
    const Case cases[] = {
        {S::transferring, S::capturing, true}, {S::awaitingTransfer, S::transferring, false},
        {S::failed, S::finalizing, true},      {S::capturing, S::recording, false},
        {S::transferring, S::failed, false},   {S::awaitingTransfer, S::awaitingTransfer, true},
        {S::complete, S::transferring, true},  {S::finalizing, S::canceled, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isStaleRecordTransition(video(c.from), c.to), c.stale)
            << nameOf(c.from).data() << " -> " << nameOf(c.to).data();
}

TEST(RecordEntry, CopyWithReplacesClearsAndKeeps) {
    // Fields named in the braces are replaced, and those left out keep their value.
    const RecordEntry failed =
        video().copyWith(RecordStatus::failed, {.errorCode = QStringLiteral("ice-failed")});
    EXPECT_EQ(failed.errorCode, "ice-failed");
    // Leaving errorCode out would keep "ice-failed", so emptying a field needs the explicit
    // cleared marker.
    const RecordEntry retried = failed.copyWith(RecordStatus::awaitingTransfer,
                                                {.capturedAt = capturedAt, .errorCode = cleared<QString>()});
    EXPECT_FALSE(retried.errorCode);
    // Neither copy names the alias, so it must survive both.
    EXPECT_EQ(retried.captureAlias, "Desk");
    EXPECT_EQ(retried.capturedAt, capturedAt);
    // copyWith validates its result: video() has no capturedAt, which a capturing record must
    // have. Setting the status through the video helper does not throw.
    EXPECT_THROW(video().copyWith(RecordStatus::capturing), RecordValidationError);
}

TEST(RecordEntry, ReadingTakesKnownKeysAndRefusesWrongTypes) {
    const QJsonObject good = decodeJson(golden("record-index.json")).toObject();
    // Tells whether reading alone succeeds. A FormatError counts as refusal; a broken validation
    // rule is not looked for here.
    auto readable = [](QJsonObject object) {
        try {
            recordFromJson(object);
            return true;
        } catch (const FormatError&) {
            return false;
        }
    };
    // Changes one key in a copy of the golden object. Undefined stands for a missing key, whereas
    // null stays in the object as a value.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = good;
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return object;
    };
    // Unknown keys are ignored, and a missing errorCode is accepted, but a missing kind is
    // refused.
    EXPECT_TRUE(readable(with("extra", 1)));
    EXPECT_TRUE(readable(with("errorCode", QJsonValue::Undefined)));
    EXPECT_FALSE(readable(with("status", "Complete")));
    EXPECT_FALSE(readable(with("status", "unknown")));
    EXPECT_FALSE(readable(with("id", QJsonValue::Null)));
    EXPECT_FALSE(readable(with("kind", QJsonValue::Undefined)));
    EXPECT_FALSE(readable(with("fileSize", "1")));
    EXPECT_FALSE(readable(with("fileSize", 1.5)));
    // A whole number far beyond the range of 64 bits; it has to be refused, since converting such
    // a double to an integer is undefined in C++.
    EXPECT_FALSE(readable(with("fileSize", 1e300)));
    EXPECT_FALSE(readable(with("capturedAt", "soon")));

    // Times without zone, and times given as numbers, read as local times and fail validation.
    EXPECT_EQ(brokenRule(recordFromJson(with("requestedAt", "2024-01-05T09:29:58.500"))), "requestedAt");
    // As milliseconds since 1970 this number is 2024-01-05T09:30:00 UTC, the same moment as
    // capturedAt above, yet it is refused because a number states no zone.
    EXPECT_EQ(brokenRule(recordFromJson(with("capturedAt", qint64(1704447000000)))), "capturedAt");
    // Other zones are UTC instants; the entry is written back in canonical form.
    const RecordEntry offset = recordFromJson(with("completedAt", "2024-01-05T10:30:07.25+01:00"));
    EXPECT_EQ(brokenRule(offset), "");
    // The offset is taken off and the fraction filled up to three digits: 10:30:07.25+01:00
    // becomes 09:30:07.250Z.
    EXPECT_TRUE(recordToJson(offset).contains("\"completedAt\":\"2024-01-05T09:30:07.250Z\""));
}

TEST(RecordNames, AliasesAndNumbering) {
    struct Case {
        QString alias;
        QString sanitized;
    };
    // Runs of spaces and replaced characters shrink to one underscore, separators at the ends go,
    // and an alias with nothing left becomes "Device". The ends have to be trimmed after the cut
    // to 48 characters too: 47 letters followed by " -y" would otherwise keep a separator in place
    // 48.
    const Case aliases[] = {
        {"  My   Phone  ", "My_Phone"},
        {"a<b>c", "a_b_c"},
        {"._._..__", "Device"},
        {"", "Device"},
        {QString(60, 'x'), QString(48, 'x')},
        {"Tom's \"Pad\"?", "Tom's_Pad"},
        {QString(47, 'x') + " -y", QString(47, 'x')},
        {"a\tb", "a_b"},
        // Aliases that are clean already come back as they are; the rest only nearly so.
        {"Desk", "Desk"},
        {"Desk-2_Cam.v1", "Desk-2_Cam.v1"},
        {QString(48, 'x'), QString(48, 'x')},
        {"a__b", "a_b"},
        {"Desk_", "Desk"},
        {"-Desk", "Desk"},
        {"Desk\x7f", "Desk"},
        {"Café", "Café"},
    };
    for (const Case& c : aliases)
        EXPECT_EQ(sanitizeCaptureAlias(c.alias), c.sanitized) << c.alias.toStdString();

    EXPECT_EQ(canonicalMediaName(u"Desk", u"mp4", capturedAt), "Desk_20240105_093000.mp4");
    // One millisecond before 1970 belongs to the last second of 1969. Rounding toward zero would
    // name it 19700101_000000.
    EXPECT_EQ(canonicalMediaName(u"Desk", u"jpg", Instant::fromMicroseconds(-1'000, true)),
              "Desk_19691231_235959.jpg");
    // An existing number is replaced, not extended, so the result is not photo-3-2.jpg. Without an
    // extension the number goes at the end, and an extension is put in lower case.
    EXPECT_EQ(numberedFileName(u"photo-3.jpg", 2), "photo-2.jpg");
    EXPECT_EQ(numberedFileName(u"README", 5), "README-5");
    EXPECT_EQ(numberedFileName(u"a.JPG", 2), "a-2.jpg");
}

// Index files are read from their text without building a JSON document when they have the form this
// program writes; every text must still come out as the general JSON reading makes it: the same record
// or the same failure.
TEST(RecordEntry, IndexTextReadsAsTheGeneralJsonReadingReadsIt) {
    const QByteArray photo = recordToJson(completePhoto());
    const QByteArray goldenVideo = golden("record-index.json");
    RecordEntry failed = video(RecordStatus::failed);
    failed.errorCode = QStringLiteral("ice-failed");
    // Works on a copy of the text. The check matters because replace does nothing when the pattern
    // is absent, and the row would then quietly test the unedited text.
    auto edited = [](QByteArray text, const char* from, const char* to) {
        EXPECT_TRUE(text.contains(from)) << from;
        return text.replace(from, to);
    };
    // Turns a record or a failure into one string, so that two readings can be compared whichever
    // way they end. Since the message is included, both must fail with the same words.
    auto outcome = [](const std::function<RecordEntry()>& read) {
        try {
            return toText(read()).toStdString();
        } catch (const std::exception& error) {
            return std::string("failed: ") + error.what();
        }
    };
    // No row says whether its text is acceptable; the general reading decides that in the loop
    // below. A new row therefore needs just the text, and it may be valid JSON, broken JSON or a
    // record that breaks a rule.
    const QByteArray texts[] = {
        photo,
        goldenVideo,
        recordToJson(completeVideo()),
        recordToJson(failed),
        recordToJson(video()),
        // Other spellings of the same object, and objects that are not one.
        " " + photo,
        photo + "\n",
        edited(photo, "{\"schemaVersion\"", "{ \"schemaVersion\""),
        edited(photo, "\"kind\":\"photo\",\"quality\":\"standard\"",
               "\"quality\":\"standard\",\"kind\":\"photo\""),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":null,\"extra\":[1,{\"a\":2}]}"),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":null,\"width\":640}"),
        edited(photo, ",\"errorCode\":null}", "}"),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":null"),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":null}x"),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":nul}"),
        edited(photo, ",\"errorCode\":null}", ",\"errorCode\":\"ice-failed\"}"),
        edited(photo, "\"errorCode\"", "\"errorcode\""),
        photo.left(photo.size() - 1),
        "",
        "{}",
        "[]",
        "null",
        "{\"schemaVersion\":1}",
        // Numbers.
        edited(photo, "\"schemaVersion\":1", "\"schemaVersion\":1.0"),
        edited(photo, "\"schemaVersion\":1", "\"schemaVersion\":2"),
        edited(photo, "\"schemaVersion\":1", "\"schemaVersion\":\"1\""),
        edited(photo, "\"schemaVersion\":1", "\"schemaVersion\":true"),
        edited(photo, "\"schemaVersion\":1", "\"schemaVersion\":null"),
        edited(photo, "\"width\":4096", "\"width\":4.096e3"),
        edited(photo, "\"width\":4096", "\"width\":4096E0"),
        edited(photo, "\"width\":4096", "\"width\":-1"),
        edited(photo, "\"width\":4096", "\"width\":-0"),
        edited(photo, "\"width\":4096", "\"width\":0"),
        edited(photo, "\"width\":4096", "\"width\":04096"),
        edited(photo, "\"width\":4096", "\"width\":+4096"),
        edited(photo, "\"fileSize\":33554432", "\"fileSize\":123456789012345"),
        edited(photo, "\"fileSize\":33554432", "\"fileSize\":1234567890123456"),
        edited(photo, "\"fileSize\":33554432", "\"fileSize\":99999999999999999999"),
        // Times.
        edited(photo, "\"requestedAt\":\"2024-01-05T09:29:58.500Z\"", "\"requestedAt\":1704446998500"),
        edited(photo, "\"requestedAt\":\"2024-01-05T09:29:58.500Z\"",
               "\"requestedAt\":\"2024-01-05T09:29:58.500\""),
        edited(photo, "\"requestedAt\":\"2024-01-05T09:29:58.500Z\"",
               "\"requestedAt\":\"2024-01-05T10:29:58.5+01:00\""),
        edited(photo, "\"requestedAt\":\"2024-01-05T09:29:58.500Z\"", "\"requestedAt\":\"soon\""),
        edited(photo, "\"requestedAt\":\"2024-01-05T09:29:58.500Z\"", "\"requestedAt\":null"),
        // Texts.
        edited(photo, "\"id\":\"0123", "\"id\":\"\\u0030123"),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"D\\\"sk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"De\\/sk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"De\tsk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"De\x7fsk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"D\xc3\xa9sk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"D\xffsk\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"\""),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":{\"a\":1}"),
        edited(photo, "\"captureAlias\":\"Desk\"", "\"captureAlias\":\"Desk"),
        edited(photo, "\"kind\":\"photo\"", "\"kind\":\"Photo\""),
        edited(photo, "\"id\":\"0123456789abcdef0123456789abcdef\"", "\"id\":null"),
    };
    for (const QByteArray& text : texts) {
        // Both readings get the same message for text that is not an object, otherwise their
        // failures would differ in wording alone.
        const std::string general =
            outcome([&] { return recordFromJson(readJsonObject(text, "not a JSON object")); });
        EXPECT_EQ(outcome([&] { return recordFromJsonText(text, "not a JSON object"); }), general)
            << text.toStdString();
    }
    // The loop would also pass if both readings failed alike, so this makes sure that the
    // program's own text gives back the full record.
    EXPECT_EQ(recordFromJsonText(photo, "not a JSON object"), completePhoto());
}

// Media names carry the capture time's digits, written directly for the years 1 to 9999 and in the
// calendar's own form outside them.
TEST(RecordNames, MediaNamesCarryTheCaptureTimeInEveryYear) {
    // The first microsecond of year 1 and, below it, the first of year 10000, counted from 1970 in
    // UTC.
    const qint64 year1 = -62'135'596'800'000'000;
    const qint64 year10000 = 253'402'300'800'000'000;
    // The values sit on both sides of the edges: one microsecond before 1970, before year 1 and
    // before year 10000, and the end of the first second of year 1. The fourth value is the last
    // microsecond of 29 February 2024.
    const qint64 micros[] = {0,         -1,        1'704'447'000'123'456, 1'709'251'199'999'999,
                             year1,     year1 - 1, year1 + 999'999,       year10000 - 1,
                             year10000, -1'000'000};
    for (const qint64 at : micros) {
        // Division in C++ rounds toward zero, so a negative time with a remainder needs one
        // millisecond less: -1 gives 0 - 1 = -1 ms, still in 1969, while -1'000'000 divides evenly
        // and stays at -1000 ms.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(at / 1000 - (at % 1000 < 0 ? 1 : 0), Qt::UTC);
        EXPECT_EQ(canonicalMediaName(u"Desk", u"jpg", Instant::fromMicroseconds(at, true)),
                  QStringLiteral("Desk_") + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                      QStringLiteral(".jpg"))
            << at;
    }
}
