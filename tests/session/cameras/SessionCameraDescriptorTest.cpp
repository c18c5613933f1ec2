/*
 * Covers a camera descriptor from building it out of camera capabilities, through writing it as
 * JSON, to reading it back strictly. The reader is tested by applying one edit to a valid object
 * and comparing the message of the FormatError; edits with two faults pin down which check comes
 * first. The builder is tested by comparing whole lists, and its results then go through writer
 * and reader to show that the two agree. The tests share no mutable state.
 */
#include "core/wire/StrictJson.h"
#include "session/cameras/CameraDescriptors.h"
#include "session/model/CameraDescriptor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

// 32 lower-case hex digits. The case matters: the same id in upper case is refused below.
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

// Serves both lists: photo qualities leave fps out, video qualities give it. Without a value the
// key is absent, not null, because the reader refuses an entry with the wrong set of keys.
QJsonObject quality(const char* name, int width, int height, std::optional<int> fps = std::nullopt) {
    QJsonObject object{{"quality", name}, {"width", width}, {"height", height}};
    if (fps)
        object.insert("fps", *fps);
    return object;
}

QJsonObject profile(int width, int height, int fps) {
    return {{"width", width}, {"height", height}, {"fps", fps}};
}

// A descriptor the reader accepts; each case below breaks it in one or more places.
QJsonObject validDescriptor() {
    // These five keys are the exact shape: one missing or one extra is an error. The numbers sit
    // on the edge for video, as a width of 1921, a height of 1081 or 31 fps is refused.
    return {
        {"id", kId},
        {"name", "Desk camera"},
        {"profiles", QJsonArray{profile(1920, 1080, 30)}},
        {"photoQualities", QJsonArray{quality("standard", 1280, 720), quality("high", 1920, 1080)}},
        {"videoQualities", QJsonArray{quality("standard", 1280, 720, 30), quality("high", 1920, 1080, 30)}}};
}

// The entries are all the same. Repeated profiles are accepted, but two equal qualities already
// count as duplicates, so three of them break two rules at once and show that the list size is
// checked before duplicates.
QJsonArray repeated(const QJsonObject& item, int count) {
    QJsonArray result;
    for (int i = 0; i < count; ++i)
        result.append(item);
    return result;
}

QString codePoints(char32_t codePoint, int count) {
    // A character above U+FFFF takes two QChars, so 128 cameras make a QString of size 256. That
    // is how the tests tell a limit in code points from one in QChars.
    return QString::fromUcs4(std::u32string(count, codePoint).data(), count);
}

// The message of the format error, or "" when the descriptor is read.
std::string failureOf(const QJsonValue& value) {
    // Only FormatError is turned into text. Any other exception leaves the function and fails the
    // test, so the reader must report bad input with this type.
    try {
        parseCameraDescriptor(value);
    } catch (const FormatError& error) {
        return error.what();
    }
    // Stands for success, which is why the valid cases expect an empty failure.
    return "";
}

} // namespace

TEST(SessionCameraDescriptor, WritesKeysInOrderAndReadsBack) {
    CameraDescriptor descriptor;
    descriptor.id = kId;
    // The quotes in the name check that the writer escapes text.
    descriptor.name = QStringLiteral("Desk \"cam\"");
    descriptor.profiles = {{1920, 1080, 30}};
    // Without an fps the writer must leave the key out, as the expected text shows; a null would
    // not be read back.
    descriptor.photoQualities = {{CaptureQuality::standard, 1280, 720, std::nullopt}};
    descriptor.videoQualities = {{CaptureQuality::high, 1920, 1080, 30}};
    const QByteArray json = cameraDescriptorJson(descriptor);
    // Compared as bytes, because a parsed QJsonObject sorts its keys and would hide a change in
    // the order written.
    EXPECT_EQ(json,
              QByteArray(R"({"id":"0123456789abcdef0123456789abcdef","name":"Desk \"cam\"",)"
                         R"("profiles":[{"width":1920,"height":1080,"fps":30}],)"
                         R"("photoQualities":[{"quality":"standard","width":1280,"height":720}],)"
                         R"("videoQualities":[{"quality":"high","width":1920,"height":1080,"fps":30}]})"));
    EXPECT_EQ(parseCameraDescriptor(decodeJson(json)), descriptor);
}

// The cases with two faults fix the order: object shape, then list sizes, then the entries of both
// quality lists, then duplicates, then id, name and last the profiles' entries. Moving a check in
// the reader changes which message such input gets.
TEST(SessionCameraDescriptor, ReaderChecksInOrder) {
    using Edit = std::function<void(QJsonObject&)>;
    struct Case {
        const char* what;
        // Works on an object made for this case alone, so edits do not reach the next one.
        Edit edit;
        std::string failure;
    };
    const Case cases[] = {
        {"valid", [](QJsonObject&) {}, ""},
        {"no lists entries",
         [](QJsonObject& o) {
             // The lists must be present but may all be empty; the bounds limit only their upper
             // size, 32 for profiles and 2 for each quality list.
             o["profiles"] = QJsonArray{};
             o["photoQualities"] = QJsonArray{};
             o["videoQualities"] = QJsonArray{};
         },
         ""},
        {"32 profiles", [](QJsonObject& o) { o["profiles"] = repeated(profile(640, 480, 30), 32); }, ""},
        {"missing key", [](QJsonObject& o) { o.remove("videoQualities"); }, "Invalid object shape"},
        {"extra key", [](QJsonObject& o) { o["label"] = "x"; }, "Invalid object shape"},
        {"shape before bounds",
         [](QJsonObject& o) {
             // 33 profiles alone would give the bounds message. With an unknown key added, the
             // shape must be reported instead.
             o["profiles"] = repeated(profile(640, 480, 30), 33);
             o["extra"] = 1;
         },
         "Invalid object shape"},
        {"33 profiles", [](QJsonObject& o) { o["profiles"] = repeated(profile(640, 480, 30), 33); },
         "Invalid camera capability bounds"},
        {"3 photo qualities",
         [](QJsonObject& o) { o["photoQualities"] = repeated(quality("high", 8, 8), 3); },
         "Invalid camera capability bounds"},
        {"3 video qualities",
         [](QJsonObject& o) { o["videoQualities"] = repeated(quality("high", 8, 8, 30), 3); },
         "Invalid camera capability bounds"},
        {"profiles not a list", [](QJsonObject& o) { o["profiles"] = QJsonObject{}; },
         "Invalid camera capability bounds"},
        {"bounds before the id",
         [](QJsonObject& o) {
             o["id"] = "camera-1";
             o["videoQualities"] = repeated(quality("high", 8, 8, 30), 3);
         },
         "Invalid camera capability bounds"},
        {"photo quality with fps",
         [](QJsonObject& o) { o["photoQualities"] = QJsonArray{quality("standard", 1280, 720, 30)}; },
         "Invalid object shape"},
        {"video quality without fps",
         [](QJsonObject& o) { o["videoQualities"] = QJsonArray{quality("standard", 1280, 720)}; },
         "Invalid object shape"},
        {"unknown quality", [](QJsonObject& o) { o["photoQualities"] = QJsonArray{quality("ultra", 8, 8)}; },
         "Invalid enum"},
        {"photo 4096 square",
         [](QJsonObject& o) { o["photoQualities"] = QJsonArray{quality("high", 4096, 4096)}; }, ""},
        {"photo width 4097",
         [](QJsonObject& o) { o["photoQualities"] = QJsonArray{quality("high", 4097, 8)}; },
         "Integer outside bounds"},
        {"photo height 0", [](QJsonObject& o) { o["photoQualities"] = QJsonArray{quality("high", 8, 0)}; },
         "Integer outside bounds"},
        {"video width 1921",
         [](QJsonObject& o) { o["videoQualities"] = QJsonArray{quality("high", 1921, 1080, 30)}; },
         "Integer outside bounds"},
        {"video height 1081",
         [](QJsonObject& o) { o["videoQualities"] = QJsonArray{quality("high", 1920, 1081, 30)}; },
         "Integer outside bounds"},
        {"video fps 31", [](QJsonObject& o) { o["videoQualities"] = QJsonArray{quality("high", 8, 8, 31)}; },
         "Integer outside bounds"},
        {"video width as text",
         [](QJsonObject& o) {
             QJsonObject item = quality("high", 8, 8, 30);
             // Text is not converted, even when it holds a valid number. The message differs from
             // that of a number out of range.
             item["width"] = "8";
             o["videoQualities"] = QJsonArray{item};
         },
         "Invalid integer"},
        {"entries before duplicates",
         [](QJsonObject& o) {
             // The duplicates are in the photo list and the bad width of 1921 in the video list,
             // so this passes only if both lists are read in full before either is searched for
             // duplicates.
             o["photoQualities"] = repeated(quality("high", 8, 8), 2);
             o["videoQualities"] = QJsonArray{quality("high", 1921, 8, 30)};
         },
         "Integer outside bounds"},
        {"duplicate photo quality",
         [](QJsonObject& o) { o["photoQualities"] = repeated(quality("high", 8, 8), 2); },
         "Duplicate quality descriptor"},
        {"duplicate video quality",
         [](QJsonObject& o) { o["videoQualities"] = repeated(quality("standard", 8, 8, 30), 2); },
         "Duplicate quality descriptor"},
        {"duplicates before the id",
         [](QJsonObject& o) {
             o["id"] = "camera-1";
             o["photoQualities"] = repeated(quality("high", 8, 8), 2);
         },
         "Duplicate quality descriptor"},
        {"id not opaque", [](QJsonObject& o) { o["id"] = "camera-1"; }, "Invalid opaque ID"},
        {"id before the name",
         [](QJsonObject& o) {
             // Only the letters change, so the id has the right length and is wrong in nothing but
             // its case.
             o["id"] = kId.toUpper();
             o["name"] = "";
         },
         "Invalid opaque ID"},
        {"empty name", [](QJsonObject& o) { o["name"] = ""; }, "Invalid bounded text"},
        {"name of 128 code points", [](QJsonObject& o) { o["name"] = codePoints(U'\U0001F4F7', 128); }, ""},
        {"name of 129 code points", [](QJsonObject& o) { o["name"] = codePoints(U'a', 129); },
         "Invalid bounded text"},
        {"name with a tab", [](QJsonObject& o) { o["name"] = "Desk\tcamera"; }, "Invalid bounded text"},
        {"name with DEL", [](QJsonObject& o) { o["name"] = "Desk\x7f"; }, "Invalid bounded text"},
        {"name as number", [](QJsonObject& o) { o["name"] = 7; }, "Invalid bounded text"},
        {"name before the profiles",
         [](QJsonObject& o) {
             o["name"] = "";
             // A width of 0 is out of bounds, yet the empty name must be reported, although the
             // number of profiles was checked long before.
             o["profiles"] = QJsonArray{profile(0, 8, 30)};
         },
         "Invalid bounded text"},
        {"profile width 0", [](QJsonObject& o) { o["profiles"] = QJsonArray{profile(0, 8, 30)}; },
         "Integer outside bounds"},
        {"profile width 4096", [](QJsonObject& o) { o["profiles"] = QJsonArray{profile(4096, 4096, 1)}; },
         ""},
        {"profile fps 31", [](QJsonObject& o) { o["profiles"] = QJsonArray{profile(8, 8, 31)}; },
         "Integer outside bounds"},
        {"profile with a quality key",
         [](QJsonObject& o) {
             QJsonObject item = profile(8, 8, 30);
             // Width, height and fps are all valid here; the extra key alone makes the entry fail.
             item["quality"] = "high";
             o["profiles"] = QJsonArray{item};
         },
         "Invalid object shape"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since the edit changes it in place.
        QJsonObject object = validDescriptor();
        c.edit(object);
        EXPECT_EQ(failureOf(object), c.failure) << c.what;
    }
    // A value that is no object at all has its own message, apart from the one for an object with
    // the wrong keys.
    EXPECT_EQ(failureOf(QJsonArray{}), "Invalid object");
}

// The builder repairs what the reader refuses. Control characters and DEL are dropped first, then
// the rest is cut to 128 code points, and if nothing is left the name becomes "Unknown webcam".
TEST(SessionCameraDescriptor, NameRules) {
    struct Case {
        // The label is what the camera reports; name is what the descriptor must carry.
        QString label;
        QString name;
    };
    const Case cases[] = {
        {QStringLiteral("Desk camera"), QStringLiteral("Desk camera")},
        {QStringLiteral("\t\n\x1f\x7f"), QStringLiteral("Unknown webcam")},
        {QString(), QStringLiteral("Unknown webcam")},
        {QStringLiteral("Desk\tcamera"), QStringLiteral("Deskcamera")},
        {QStringLiteral("Cam\x7f 2"), QStringLiteral("Cam 2")},
        {QString(200, QLatin1Char('x')), QString(128, QLatin1Char('x'))},
        // Counted in code points: a character outside the basic plane is one, not two.
        {codePoints(U'\U0001F4F7', 130), codePoints(U'\U0001F4F7', 128)},
        // Control characters do not count toward the 128.
        {QStringLiteral("\t") + QString(128, QLatin1Char('y')), QString(128, QLatin1Char('y'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameraDescriptorName(c.label), c.name) << c.label.toStdString();
}

TEST(SessionCameraDescriptor, FullAndOtherCameraDescriptors) {
    // The open camera delivers 1920×1080 at 30 fps.
    CameraCapabilities open{1920,
                            1080,
                            30,
                            {CaptureQuality::standard, CaptureQuality::high},
                            {CaptureQuality::standard, CaptureQuality::high}};
    // The other camera's label is a lone tab, so cleaning leaves nothing and the fallback name
    // must appear below.
    const CameraDevice selected{QStringLiteral("a"), QStringLiteral("synthetic-2"), QStringLiteral("Front")};
    const CameraDevice other{QStringLiteral("b"), QStringLiteral("synthetic-3"), QStringLiteral("\t")};

    // The last argument asks for the full descriptor, with profiles and all the qualities that the
    // capabilities list.
    const CameraDescriptor full = buildCameraDescriptor(selected, open, kId, true);
    EXPECT_EQ(full.id, kId);
    EXPECT_EQ(full.name, QStringLiteral("Front"));
    EXPECT_EQ(full.profiles, (QList<CameraProfile>{{1920, 1080, 30}}));
    // For a 1920×1080 camera, high is the full size and standard is 1280×720. Photo entries carry
    // no fps.
    EXPECT_EQ(full.photoQualities, (QList<QualityProfile>{{CaptureQuality::standard, 1280, 720, std::nullopt},
                                                          {CaptureQuality::high, 1920, 1080, std::nullopt}}));
    EXPECT_EQ(full.videoQualities, (QList<QualityProfile>{{CaptureQuality::standard, 1280, 720, 30},
                                                          {CaptureQuality::high, 1920, 1080, 30}}));

    // Another listed camera offers only the standard sizes of the open camera, whatever it can do.
    const QString otherId = QStringLiteral("fedcba9876543210fedcba9876543210");
    // The capabilities passed are still those of the open camera; only the name and id belong to
    // the other one.
    const CameraDescriptor partial = buildCameraDescriptor(other, open, otherId, false);
    EXPECT_EQ(partial.name, QStringLiteral("Unknown webcam"));
    // Empty lists are valid for the reader, so a partial descriptor still passes the round trip at
    // the end.
    EXPECT_TRUE(partial.profiles.isEmpty());
    EXPECT_EQ(partial.photoQualities,
              (QList<QualityProfile>{{CaptureQuality::standard, 1280, 720, std::nullopt}}));
    // High is left out although the capabilities passed in include it.
    EXPECT_EQ(partial.videoQualities, (QList<QualityProfile>{{CaptureQuality::standard, 1280, 720, 30}}));

    // A 640×480 camera at 15 fps: one quality each, and the profile carries its rate.
    const CameraCapabilities small{640, 480, 15, {CaptureQuality::standard}, {CaptureQuality::standard}};
    const CameraDescriptor smallFull = buildCameraDescriptor(selected, small, kId, true);
    EXPECT_EQ(smallFull.profiles, (QList<CameraProfile>{{640, 480, 15}}));
    // Standard is the camera's own 640×480 here: a size below 1280×720 is not scaled up.
    EXPECT_EQ(smallFull.photoQualities,
              (QList<QualityProfile>{{CaptureQuality::standard, 640, 480, std::nullopt}}));
    // The video quality states 30 fps while the profile states 15, so the two rates must not be
    // taken for the same value.
    EXPECT_EQ(smallFull.videoQualities, (QList<QualityProfile>{{CaptureQuality::standard, 640, 480, 30}}));

    // What the host builds, the controller's reader takes back unchanged.
    for (const CameraDescriptor& built : {full, partial, smallFull})
        EXPECT_EQ(parseCameraDescriptor(decodeJson(cameraDescriptorJson(built))), built);
}
