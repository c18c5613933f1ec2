/*
 * Pins down which artifact descriptors the JSON reader takes, which failure it reports for the
 * rest, and the exact bytes the writer puts out. The reading test works through a table: a fresh
 * sample of the row's kind is changed in place, parsed, and the failure text compared with the
 * row's, an empty text standing for success. The last rows carry two faults at once and so fix the
 * order of the checks. The writing test compares a sparse and a full descriptor with literal JSON,
 * then feeds those bytes back through the strict JSON reader.
 */
#include "artifacts/ArtifactDescriptor.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One row of the reader's table. The failure text is compared as a whole, so rewording a message
// in the reader breaks the rows that expect it.
struct Case {
    const char* name;
    QString kind;
    // Gets the sample by reference and edits it in place; an empty body leaves the sample as it
    // was.
    std::function<void(QJsonObject&)> change;
    std::string failure; // "" when the descriptor is read
};

// Removing a key that is not there does nothing in Qt, so a misspelt key leaves the sample valid
// and the row then sees no failure.
void remove(QJsonObject& object, const char* key) {
    object.remove(QLatin1String(key));
}

} // namespace

// Limits are tested in pairs, the last value taken and the first one refused: 1800000 ms is read
// and 1800001 is not, 33554432 bytes are read for a photo and 33554433 are not.
TEST(ArtifactDescriptor, ReaderAcceptsAndRefusesInItsOrder) {
    const QString photo = QStringLiteral("photo");
    const QString video = QStringLiteral("video");
    const std::vector<Case> cases{
        {"photo as listed", photo, [](QJsonObject&) {}, ""},
        {"photo of 4096 x 4096", photo,
         [](QJsonObject& o) {
             // Both sides sit on the photo limit at once, so the limit is inclusive and holds per
             // side; 4097 in the next row is one too many.
             o["width"] = 4096;
             o["height"] = 4096;
         },
         ""},
        {"photo side 4097", photo, [](QJsonObject& o) { o["width"] = 4097; }, "Integer outside bounds"},
        {"video of 1920 x 1080", video,
         [](QJsonObject& o) {
             // A video has its own limits, and they differ by side: 1920 wide and 1080 high. A
             // width of 4096, fine for a photo, lies far outside them, so the bounds depend on the
             // kind.
             o["width"] = 1920;
             o["height"] = 1080;
         },
         ""},
        {"video width 1921", video, [](QJsonObject& o) { o["width"] = 1921; }, "Integer outside bounds"},
        {"video height 1081", video, [](QJsonObject& o) { o["height"] = 1081; }, "Integer outside bounds"},
        {"width 0", photo, [](QJsonObject& o) { o["width"] = 0; }, "Integer outside bounds"},
        {"width 10.5", photo, [](QJsonObject& o) { o["width"] = 10.5; }, "Invalid integer"},
        {"width without height", photo, [](QJsonObject& o) { remove(o, "height"); },
         "Invalid artifact dimensions"},
        {"height without width", video, [](QJsonObject& o) { remove(o, "width"); },
         "Invalid artifact dimensions"},
        {"neither width nor height", photo,
         [](QJsonObject& o) {
             // The dimensions are optional as a pair. Dropping one of them fails whichever it is,
             // dropping both is read.
             remove(o, "width");
             remove(o, "height");
         },
         ""},
        {"photo with a duration", photo, [](QJsonObject& o) { o["durationMs"] = 1000; },
         "Photo cannot have a duration"},
        {"video of 30 minutes", video, [](QJsonObject& o) { o["durationMs"] = 1800000; }, ""},
        {"video duration over 30 minutes", video, [](QJsonObject& o) { o["durationMs"] = 1800001; },
         "Integer outside bounds"},
        {"video duration 0", video, [](QJsonObject& o) { o["durationMs"] = 0; }, "Integer outside bounds"},
        {"photo of 32 MiB", photo, [](QJsonObject& o) { o["sizeBytes"] = 33554432; }, ""},
        {"photo over 32 MiB", photo, [](QJsonObject& o) { o["sizeBytes"] = 33554433; },
         "Integer outside bounds"},
        {"video of 4 GiB", video, [](QJsonObject& o) { o["sizeBytes"] = 4294967296.0; }, ""},
        {"video over 4 GiB", video, [](QJsonObject& o) { o["sizeBytes"] = 4294967297.0; },
         "Integer outside bounds"},
        {"empty file", video, [](QJsonObject& o) { o["sizeBytes"] = 0; }, "Integer outside bounds"},
        {"upper-case id", photo, [](QJsonObject& o) { o["artifactId"] = samples::artifactId.toUpper(); },
         "Invalid opaque ID"},
        {"unknown quality", photo, [](QJsonObject& o) { o["quality"] = "ultra"; }, "Invalid enum"},
        {"unknown status", photo, [](QJsonObject& o) { o["status"] = "lost"; }, "Invalid enum"},
        {"capturedAt not a text", photo, [](QJsonObject& o) { o["capturedAt"] = 5; }, "Invalid timestamp"},
        {"capturedAt with an offset", photo,
         [](QJsonObject& o) { o["capturedAt"] = "2025-03-07T10:05:00.123+01:00"; }, "Invalid UTC timestamp"},
        {"no capturedAt", photo, [](QJsonObject& o) { remove(o, "capturedAt"); }, ""},
        {"posterAvailable as text", photo, [](QJsonObject& o) { o["posterAvailable"] = "false"; },
         "Invalid boolean"},
        {"unknown transfer phase", photo, [](QJsonObject& o) { o["transferPhase"] = "sending"; },
         "Invalid enum"},
        {"retryAvailable as number", photo, [](QJsonObject& o) { o["retryAvailable"] = 1; },
         "Invalid boolean"},
        {"a stable code", video, [](QJsonObject& o) { o["stableErrorCode"] = "recording-too-long"; }, ""},
        {"a code outside the set", video, [](QJsonObject& o) { o["stableErrorCode"] = "disk-on-fire"; },
         "Invalid stable error"},
        {"a null optional", video, [](QJsonObject& o) { o["stableErrorCode"] = QJsonValue(); },
         "Invalid stable error"},
        {"unknown kind", photo, [](QJsonObject& o) { o["kind"] = "audio"; }, "Invalid enum"},
        {"unknown key", photo, [](QJsonObject& o) { o["colour"] = true; }, "Invalid object shape"},
        {"missing required key", photo, [](QJsonObject& o) { remove(o, "retryAvailable"); },
         "Invalid object shape"},
        // Earlier checks win over later ones.
        {"kind before dimensions", photo,
         [](QJsonObject& o) {
             // The width of 0 alone would give "Integer outside bounds". The kind must be settled
             // first, because it decides which bounds apply.
             o["kind"] = "audio";
             o["width"] = 0;
         },
         "Invalid enum"},
        {"dimensions before the id", photo,
         [](QJsonObject& o) {
             // The id "x" alone would give "Invalid opaque ID"; the broken pair is reported
             // instead.
             remove(o, "height");
             o["artifactId"] = "x";
         },
         "Invalid artifact dimensions"},
        {"duration before the size", photo,
         [](QJsonObject& o) {
             // The size of 0 alone would give "Integer outside bounds", so the answer shows that
             // the duration was looked at first.
             o["durationMs"] = 5;
             o["sizeBytes"] = 0;
         },
         "Photo cannot have a duration"},
        {"status before capturedAt", photo,
         [](QJsonObject& o) {
             // The two faults have different messages, an enum's and a timestamp's, which is what
             // makes the order visible here.
             o["status"] = "x";
             o["capturedAt"] = "x";
         },
         "Invalid enum"},
        {"retry before the code", photo,
         [](QJsonObject& o) {
             // The number 0 is not taken for false. Its message comes before the "Invalid stable
             // error" that the unknown code would bring.
             o["retryAvailable"] = 0;
             o["stableErrorCode"] = "x";
         },
         "Invalid boolean"},
    };
    for (const Case& c : cases) {
        // A new sample for every row, so that no change leaks into the next one.
        QJsonObject object = samples::artifact(c.kind);
        c.change(object);
        // An expectation rather than an assertion: a failing row is reported by its name and the
        // remaining rows still run. Rows that succeed check just that the parse does not fail, not
        // the values it read.
        EXPECT_EQ(samples::failureOf([&] { parseArtifactDescriptor(object); }), c.failure) << c.name;
    }
    // Stands outside the table because the changes there work on an object, and this input is an
    // array.
    EXPECT_EQ(samples::failureOf([] { parseArtifactDescriptor(QJsonArray()); }), "Invalid object");
}

// The order of the keys is part of what is compared, since the expected values are plain bytes and
// not parsed objects.
TEST(ArtifactDescriptor, WritesKeysInOrderWithoutAbsentOnes) {
    ArtifactDescriptor artifact;
    artifact.artifactId = samples::artifactId;
    artifact.kind = RecordKind::video;
    artifact.quality = CaptureQuality::high;
    artifact.status = WebcamArtifactStatus::recording;
    // Fields left unset split in two: the flags and the transfer phase are written with their
    // defaults, while empty optionals leave no key at all. A null in their place would not do, as
    // the reader refuses a null error code.
    JsonWriter bare;
    writeArtifactDescriptor(bare, artifact);
    EXPECT_EQ(bare.bytes(),
              R"({"artifactId":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","kind":"video","quality":"high",)"
              R"("status":"recording","posterAvailable":false,"transferPhase":"idle",)"
              R"("retryAvailable":false})");

    // Six fraction digits, so that a writer or reader that kept milliseconds alone would lose the
    // 456 and fail.
    artifact.capturedAt = parseUtcTimestamp(QJsonValue("2025-03-07T09:05:00.123456Z"));
    artifact.width = 1920;
    artifact.height = 1080;
    artifact.durationMs = 61000;
    // This is 2^32, one more than 32 unsigned bits hold, and also the largest video size the
    // reader takes, so the value survives the reading below.
    artifact.sizeBytes = 4294967296;
    artifact.posterAvailable = true;
    artifact.transferPhase = WebcamTransferPhase::media;
    artifact.retryAvailable = true;
    artifact.stableErrorCode = QStringLiteral("recording-too-long");
    // A second writer, because the bytes of the first are read back at the end.
    JsonWriter full;
    writeArtifactDescriptor(full, artifact);
    // The optional keys appear at their own places, not appended: the time, dimensions, duration
    // and size stand between the status and the poster flag, the error code comes last.
    EXPECT_EQ(full.bytes(),
              R"({"artifactId":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","kind":"video","quality":"high",)"
              R"("status":"recording","capturedAt":"2025-03-07T09:05:00.123456Z","width":1920,)"
              R"("height":1080,"durationMs":61000,"sizeBytes":4294967296,"posterAvailable":true,)"
              R"("transferPhase":"media","retryAvailable":true,"stableErrorCode":"recording-too-long"})");
    // Compares the whole descriptor, so a field that is written but not read back, or the reverse,
    // shows up here.
    EXPECT_EQ(parseArtifactDescriptor(readJsonValue(full.bytes())), artifact);
    // An absent time comes back as no value rather than as some default time.
    EXPECT_EQ(parseArtifactDescriptor(readJsonValue(bare.bytes())).capturedAt, std::nullopt);
}
