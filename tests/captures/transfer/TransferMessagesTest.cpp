/*
 * Checks the JSON readers and writers of the artifact manifest, the prepare reply and the transfer
 * status document. Golden files are parsed and written back to show that the output matches them
 * byte for byte. Tables of altered objects then fix which FormatError message each defect gives.
 * Most rows start from a valid object and change one member through with(), and since a reader
 * stops at its first failure, rows with two defects also pin down the order of the checks.
 */
#include "captures/transfer/ArtifactManifest.h"
#include "captures/transfer/ArtifactPrepareReply.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened is recorded as a failure but does not stop the test; the caller
// then gets empty bytes.
QByteArray golden(const char* name) {
    QFile file(sourcePath(QStringLiteral("tests/captures/golden/%1").arg(QLatin1String(name))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// An accepted read gives an empty string, so a table can list valid and invalid input side by
// side. Exceptions other than FormatError pass through and fail the test.
std::string failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const FormatError& error) {
        return error.what();
    }
    return "";
}

const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
// Sixteen hexadecimal digits repeated four times give the 64 digits of a SHA-256 value.
const QString digest = QStringLiteral("0123456789abcdef").repeated(4);

// Leaves out durationMs, since a photo must not have one; video rows add it through with().
QJsonObject content(const char* type, qint64 size, qint64 width, qint64 height) {
    return QJsonObject{
        {"contentType", type}, {"sizeBytes", size}, {"sha256", digest}, {"width", width}, {"height", height}};
}

// The time carries milliseconds because the reader refuses one without a fraction.
QJsonObject manifest(const char* kind, const QJsonObject& media) {
    return QJsonObject{{"artifactId", id},
                       {"kind", kind},
                       {"quality", "standard"},
                       {"capturedAt", "2024-01-05T09:30:00.000Z"},
                       {"media", media}};
}

// The object is taken by value, so the shared base objects stay unchanged from row to row. An
// undefined value removes the key, while QJsonValue::Null stores an explicit null, and the readers
// tell the two apart: a video may lack a poster but may not have a null one.
QJsonObject with(QJsonObject object, const char* key, const QJsonValue& value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

TEST(TransferMessages, GoldenManifestReadsAndWritesByteForByte) {
    const QByteArray bytes = golden("artifact-manifest.json");
    const ArtifactManifest read = parseArtifactManifest(decodeJson(bytes));
    EXPECT_EQ(read.kind, RecordKind::video);
    EXPECT_EQ(read.quality, CaptureQuality::high);
    // This is 2 to the power of 32, one more than an unsigned 32-bit integer can hold, so the size
    // must stay 64 bits wide on its way through the reader and writer.
    EXPECT_EQ(read.media.sizeBytes, 4'294'967'296);
    EXPECT_EQ(read.media.durationMs, 1'800'000);
    // Asserted because the next check dereferences the poster, which a manifest may lack.
    ASSERT_TRUE(read.poster);
    EXPECT_EQ(read.poster->width, 640);
    EXPECT_EQ(artifactManifestToJson(read), bytes);

    // Identity survives any key order.
    QJsonObject shuffled = decodeJson(bytes).toObject();
    EXPECT_EQ(encodeArtifactManifest(parseArtifactManifest(shuffled)), encodeArtifactManifest(read));
    // The encoded form equals the canonical text of the source JSON, so it does not depend on how
    // the input was laid out.
    EXPECT_EQ(encodeArtifactManifest(read), canonicalJsonText(decodeJson(bytes)));
}

TEST(TransferMessages, GoldenPrepareReplyAndStatusDocument) {
    const QByteArray reply = golden("prepare-reply.json");
    const ArtifactPrepareReply readReply = parseArtifactPrepareReply(decodeJson(reply));
    EXPECT_FALSE(readReply.media.committed);
    // Presence is tested first, so a missing poster fails the expectation instead of being
    // dereferenced.
    EXPECT_TRUE(readReply.poster && readReply.poster->committed);
    EXPECT_EQ(artifactPrepareReplyToJson(readReply), reply);

    const QByteArray status = golden("transfer-status.json");
    const ArtifactTransferStatusDocument readStatus = parseArtifactTransferStatusDocument(decodeJson(status));
    EXPECT_EQ(readStatus.status, "failed");
    EXPECT_EQ(readStatus.progress, 0.5);
    EXPECT_EQ(artifactTransferStatusDocumentToJson(readStatus), status);
    // A whole progress is written as 1.0, not 1, and an absent error code leaves its key out
    // instead of writing null.
    EXPECT_EQ(artifactTransferStatusDocumentToJson({id, "complete", 1, false, {}}),
              R"({"artifactId":")" + id.toUtf8() +
                  R"(","status":"complete","progress":1.0,"retryAvailable":false})");
}

TEST(TransferMessages, ManifestChecksRunInOrder) {
    const QJsonObject photo = manifest("photo", content("image/jpeg", 1000, 4096, 4096));
    // Each value sits on its limit: 1081 rows of pixels or 1,800,001 ms are refused further down.
    const QJsonObject video =
        manifest("video", with(content("video/mp4", 4'294'967'296, 1920, 1080), "durationMs", 1'800'000));
    // 640 pixels and 2,097,152 bytes still pass for a poster; a width of 641 or one more byte does
    // not.
    const QJsonObject poster = content("image/jpeg", 2'097'152, 640, 640);
    struct Case {
        const char* name;
        QJsonValue value;
        std::string failure;
    };
    // Two rows carry two defects to show the order: a photo's poster is refused before its bad id
    // is noticed, and a duration on a JPEG before its size of zero. A null poster counts as
    // present, so a photo is refused for having one and a video for its not being an object. Names
    // are matched with their case, which is why "Photo" is not a kind.
    const Case cases[] = {
        {"photo at its largest", photo, ""},
        {"video at its largest", video, ""},
        {"video with largest poster", with(video, "poster", poster), ""},
        {"not an object", QJsonValue("x"), "Invalid object"},
        {"extra key", with(photo, "extra", 1), "Invalid object shape"},
        {"unknown kind", with(photo, "kind", "Photo"), "Invalid enum"},
        {"photo with null poster", with(photo, "poster", QJsonValue::Null), "Photo cannot have a poster"},
        {"photo poster before bad id", with(with(photo, "poster", poster), "artifactId", "x"),
         "Photo cannot have a poster"},
        {"video with null poster", with(video, "poster", QJsonValue::Null), "Invalid object"},
        {"bad id", with(photo, "artifactId", id.toUpper()), "Invalid opaque ID"},
        {"bad quality", with(photo, "quality", "ultra"), "Invalid enum"},
        {"timestamp without fraction", with(photo, "capturedAt", "2024-01-05T09:30:00Z"),
         "Invalid UTC timestamp"},
        {"photo media typed mp4", manifest("photo", content("video/mp4", 1, 1, 1)),
         "Invalid artifact content type"},
        {"poster typed mp4", with(video, "poster", content("video/mp4", 1, 1, 1)),
         "Invalid artifact content type"},
        {"poster too wide", with(video, "poster", content("image/jpeg", 1, 641, 1)),
         "Integer outside bounds"},
        {"poster too large", with(video, "poster", content("image/jpeg", 2'097'153, 1, 1)),
         "Integer outside bounds"},
        {"video too tall", manifest("video", with(content("video/mp4", 1, 1920, 1081), "durationMs", 1)),
         "Integer outside bounds"},
        {"video too long", manifest("video", with(content("video/mp4", 1, 1, 1), "durationMs", 1'800'001)),
         "Integer outside bounds"},
        {"video without duration", manifest("video", content("video/mp4", 1, 1, 1)),
         "Video duration is required"},
        {"jpeg duration before size",
         manifest("photo", with(content("image/jpeg", 0, 1, 1), "durationMs", 5)),
         "JPEG content cannot have a duration"},
        {"empty media", manifest("photo", content("image/jpeg", 0, 1, 1)), "Integer outside bounds"},
        {"photo too large", manifest("photo", content("image/jpeg", 33'554'433, 1, 1)),
         "Integer outside bounds"},
        {"upper-case digest",
         manifest("photo", with(content("image/jpeg", 1, 1, 1), "sha256", digest.toUpper())),
         "Invalid digest"},
        {"fractional width", manifest("photo", with(content("image/jpeg", 1, 1, 1), "width", 1.5)),
         "Invalid integer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { parseArtifactManifest(c.value); }), c.failure) << c.name;
}

// Content is either committed and has no upload token, or not committed and has one. The two mixed
// combinations are refused.
TEST(TransferMessages, PreparedContentStates) {
    const QString token = QString(43, 'a');
    struct Case {
        QJsonObject value;
        std::string failure;
    };
    // Types are strict: the number 1 is not read as true, and a null token is judged as a bad
    // token, not as a missing one. The committed key itself is required, so leaving it out is an
    // error of shape.
    const Case cases[] = {
        {{{"committed", true}}, ""},
        {{{"committed", false}, {"uploadToken", token}}, ""},
        {{{"committed", false}}, "Invalid prepared content state"},
        {{{"committed", true}, {"uploadToken", token}}, "Invalid prepared content state"},
        {{{"committed", 1}}, "Invalid boolean"},
        {{{"committed", false}, {"uploadToken", QJsonValue::Null}}, "Invalid token"},
        {{{"uploadToken", token}}, "Invalid object shape"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { parsePreparedArtifactContent(c.value); }), c.failure);

    // A reply without a poster is written back without the key, and an explicit null in its place
    // is refused.
    const QJsonObject reply{{"artifactId", id}, {"media", QJsonObject{{"committed", true}}}};
    EXPECT_EQ(artifactPrepareReplyToJson(parseArtifactPrepareReply(reply)),
              R"({"artifactId":")" + id.toUtf8() + R"(","media":{"committed":true}})");
    EXPECT_EQ(failureOf([&] { parseArtifactPrepareReply(with(reply, "poster", QJsonValue::Null)); }),
              "Invalid object");
}

TEST(TransferMessages, StatusDocumentBounds) {
    // Progress is 0 here and 1 in the second row, so both ends of the range are shown to be
    // accepted, also as whole numbers.
    const QJsonObject base{
        {"artifactId", id}, {"status", "transferring"}, {"progress", 0}, {"retryAvailable", false}};
    struct Case {
        QJsonObject value;
        std::string failure;
    };
    // The status is checked before the id: the row with a bad status and a numeric artifactId
    // reports the status. Progress must be a number, so the string "0.5" is refused even though
    // its value would fit. The error code may be left out but must not be null.
    const Case cases[] = {
        {base, ""},
        {with(base, "progress", 1), ""},
        {with(base, "progress", 1.0001), "Invalid artifact transfer status"},
        {with(base, "progress", -0.1), "Invalid artifact transfer status"},
        {with(base, "progress", "0.5"), "Invalid artifact transfer status"},
        {with(base, "status", "Complete"), "Invalid artifact transfer status"},
        {with(with(base, "status", "Complete"), "artifactId", 1), "Invalid artifact transfer status"},
        {with(base, "artifactId", "x"), "Invalid opaque ID"},
        {with(base, "retryAvailable", QJsonValue::Null), "Invalid boolean"},
        {with(base, "stableErrorCode", QJsonValue::Null), "Invalid stable error"},
        {with(base, "stableErrorCode", "transfer-expired"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { parseArtifactTransferStatusDocument(c.value); }), c.failure);
}
