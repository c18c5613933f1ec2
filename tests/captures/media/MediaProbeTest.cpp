/*
 * Checks the questions put to the host program about a media file and about free disk space, and
 * the comparison of its facts with those read from the file's structure. Most tests talk to a
 * ScriptedRunner, which records each call and gives a prepared answer, an error or silence; others
 * use HostRunner with encoded samples. Three outcomes are kept apart throughout: a malformed
 * answer is a FormatError, a refusal by the host is a PlatformException with its code, and silence
 * is a MediaProbeTimeout.
 */
#include "captures/media/MediaProbe.h"

#include "HostRunner.h"
#include "MediaBytes.h"
#include "MediaSamples.h"
#include "core/wire/FormatError.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A host program that answers every call with `answer`, or never when it is empty.
class ScriptedRunner {
public:
    // An error takes precedence over an answer, so a test can set one later without clearing the
    // other. The handler captures this, so the runner has to stay where it was built.
    ScriptedRunner() {
        channel.setMethodCallHandler(
            [this](const QString& method, const QCborValue& arguments, MethodChannel::Reply reply) {
                calls.append({method, arguments});
                if (error)
                    reply.error(*error, QStringLiteral("refused"));
                else if (answer)
                    reply.success(*answer);
                else
                    held.append(reply); // never answered while the runner lives
            });
    }

    MethodChannel channel{QStringLiteral("runner")};
    // Empty means silence. A QCborValue holding null is a real answer and is sent.
    std::optional<QCborValue> answer;
    std::optional<QString> error;
    QList<QPair<QString, QCborValue>> calls;
    QList<MethodChannel::Reply> held;
};

QCborMap answerMap(std::initializer_list<QPair<const char*, QCborValue>> entries) {
    QCborMap map;
    for (const auto& [key, value] : entries)
        map.insert(QLatin1String(key), value);
    return map;
}

// SetUp can use ASSERT_TRUE, which a constructor cannot, and a failure there skips the test body.
// Tests without files use the plain suite MediaProbe, since GoogleTest does not allow TEST and
// TEST_F under one suite name.
class MediaProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(MediaProbeTest, RealHostDecodesWhatTheReadersAccept) {
    HostRunner host;
    const QString photo = MediaSamples::jpeg(dir.path(), QStringLiteral("photo.jpg"), {320, 240});
    const QString clip = MediaSamples::h264Mp4(dir.path(), QStringLiteral("clip.mp4"), {320, 240}, 30);
    const QString mpeg4 = MediaSamples::mpeg4Mp4(dir.path(), QStringLiteral("mp4v.mp4"), {320, 240}, 30);

    EXPECT_EQ(awaitTask(probeMediaWithRunner(host.channel, photo, RecordKind::photo, false)),
              (MediaFacts{320, 240, {}}));
    // With the poster flag set, a JPEG is accepted although the kind is video.
    EXPECT_EQ(awaitTask(probeMediaWithRunner(host.channel, photo, RecordKind::video, true)),
              (MediaFacts{320, 240, {}}));
    const MediaFacts video = awaitTask(probeMediaWithRunner(host.channel, clip, RecordKind::video, false));
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    ASSERT_TRUE(video.durationMs);
    // Thirty frames come to about one second; the 50 ms either way leave room for how the encoder
    // and the container round.
    EXPECT_NEAR(double(*video.durationMs), 1000.0, 50.0);

    // The host's refusal reaches the caller as it is.
    for (const auto& [path, kind] : {std::pair{mpeg4, RecordKind::video}, std::pair{photo, RecordKind::video},
                                     std::pair{clip, RecordKind::photo}}) {
        try {
            awaitTask(probeMediaWithRunner(host.channel, path, kind, false));
            ADD_FAILURE() << path.toStdString() << " passed";
        } catch (const PlatformException& error) {
            EXPECT_EQ(error.code, QStringLiteral("invalid-media")) << path.toStdString();
        }
    }
}

TEST(MediaProbe, AcceptsOnlyTheAnswerTheKindAsksFor) {
    const QCborMap photo =
        answerMap({{"width", 640}, {"height", 480}, {"codec", "jpeg"}, {"hasAudio", false}});
    const QCborMap video = answerMap(
        {{"width", 1280}, {"height", 720}, {"durationMs", 4000}, {"codec", "h264"}, {"hasAudio", false}});
    // Takes the map by value, so the base answers stay untouched from row to row. An undefined
    // value, which is what QCborValue() makes, removes the key; a null value is stored, so a
    // missing key and a null one can be told apart.
    const auto with = [](QCborMap map, const char* key, const QCborValue& value) {
        if (value.isUndefined())
            map.remove(QLatin1String(key));
        else
            map.insert(QLatin1String(key), value);
        return map;
    };
    // An empty expected means that the answer must be refused with a FormatError. The jpeg flag
    // picks the kind asked for, and with it the codec that has to come back.
    struct Case {
        const char* name;
        QCborValue answer;
        bool jpeg;
        std::optional<MediaFacts> expected;
    } cases[] = {
        {"photo", photo, true, MediaFacts{640, 480, {}}},
        {"photo with a null duration", with(photo, "durationMs", QCborValue(nullptr)), true,
         MediaFacts{640, 480, {}}},
        {"photo with a duration", with(photo, "durationMs", 10), true, std::nullopt},
        {"photo as h264", with(photo, "codec", "h264"), true, std::nullopt},
        {"video", video, false, MediaFacts{1280, 720, 4000}},
        {"video with sound", with(video, "hasAudio", true), false, std::nullopt},
        {"video without hasAudio", with(video, "hasAudio", QCborValue()), false, std::nullopt},
        {"hasAudio as 0", with(video, "hasAudio", 0), false, std::nullopt},
        {"video as jpeg", with(video, "codec", "jpeg"), false, std::nullopt},
        {"video without duration", with(video, "durationMs", QCborValue()), false, std::nullopt},
        {"duration 0", with(video, "durationMs", 0), false, std::nullopt},
        {"duration as text", with(video, "durationMs", "4000"), false, std::nullopt},
        {"duration as a real", with(video, "durationMs", 4000.5), false, std::nullopt},
        {"width 0", with(video, "width", 0), false, std::nullopt},
        {"negative height", with(video, "height", -720), false, std::nullopt},
        {"no map", QCborValue(true), false, std::nullopt},
        {"null", QCborValue(nullptr), true, std::nullopt},
    };
    // Each row starts with a new runner, so the single recorded call belongs to that row.
    for (const Case& c : cases) {
        ScriptedRunner runner;
        runner.answer = c.answer;
        const RecordKind kind = c.jpeg ? RecordKind::photo : RecordKind::video;
        try {
            const MediaFacts facts =
                awaitTask(probeMediaWithRunner(runner.channel, QStringLiteral("/x"), kind, false));
            // If a bad answer is let through, the facts are compared with an empty expected and
            // the row fails here; a good answer that is refused fails in the catch below.
            EXPECT_EQ(std::optional(facts), c.expected) << c.name;
        } catch (const FormatError&) {
            EXPECT_EQ(c.expected, std::nullopt) << c.name;
        }
        // Must be fatal, because the next lines index the first call.
        ASSERT_EQ(runner.calls.size(), 1);
        EXPECT_EQ(runner.calls[0].first, QStringLiteral("probeRecordMedia"));
        EXPECT_EQ(runner.calls[0].second,
                  QCborValue(QCborMap{
                      {QStringLiteral("path"), QStringLiteral("/x")},
                      {QStringLiteral("kind"), c.jpeg ? QStringLiteral("jpeg") : QStringLiteral("mp4")}}));
    }
}

// The runner has neither answer nor error at first, so the call can only end by its limit of 100.
TEST(MediaProbe, ASilentHostIsATimeOutNotARejection) {
    ScriptedRunner runner;
    EXPECT_THROW(
        awaitTask(probeMediaWithRunner(runner.channel, QStringLiteral("/x"), RecordKind::video, false, 100)),
        MediaProbeTimeout);
    // The late answer after the time-out goes nowhere.
    for (MethodChannel::Reply& reply : runner.held)
        reply.success(QCborMap{});
    // Lets whatever the late replies have queued run now, while a fault would still be seen in
    // this test.
    QCoreApplication::processEvents();

    // The same runner now refuses at once, which must arrive as the host's error and not as a
    // time-out.
    runner.error = QStringLiteral("invalid-media");
    try {
        awaitTask(probeMediaWithRunner(runner.channel, QStringLiteral("/x"), RecordKind::video, false, 100));
        ADD_FAILURE() << "an error answer passed";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code, QStringLiteral("invalid-media"));
    }
}

// Width and height must be equal. Durations may differ a little: against 10000 a gap of 250 passes
// either way and 251 does not. Without a structural duration the probed one is ignored, so even
// 99999 agrees, but a missing probed duration fails when the structure has one.
TEST(MediaProbe, AgreementRules) {
    struct Case {
        MediaFacts structural;
        MediaFacts probed;
        bool agree;
    } cases[] = {
        {{1280, 720, 10000}, {1280, 720, 10000}, true},
        {{1280, 720, 10000}, {1280, 720, 10250}, true},
        {{1280, 720, 10000}, {1280, 720, 9750}, true},
        {{1280, 720, 10000}, {1280, 720, 10251}, false},
        {{1280, 720, 10000}, {1280, 720, 9749}, false},
        {{1280, 720, 10000}, {1280, 720, {}}, false},
        {{1280, 720, {}}, {1280, 720, 99999}, true},
        {{1280, 720, {}}, {1280, 721, {}}, false},
        {{1280, 720, 10000}, {1281, 720, 10000}, false},
        {{1, 1, 1}, {1, 1, std::numeric_limits<qint64>::min()}, false},
    };
    for (const Case& c : cases) {
        bool agreed = true;
        try {
            checkMediaAgreement(c.structural, c.probed);
        } catch (const FormatError&) {
            agreed = false;
        }
        EXPECT_EQ(agreed, c.agree) << c.structural.width << " " << c.probed.durationMs.value_or(-1);
    }
}

// Zero is a valid reading, while a negative number, null or text yields no value. A refusal by the
// host is an exception instead, so "unknown" and "failed" stay distinct.
TEST(MediaProbe, DiskFreeBytes) {
    struct Case {
        QCborValue answer;
        std::optional<qint64> expected;
    } cases[] = {{QCborValue(123456789), 123456789},
                 {QCborValue(0), 0},
                 {QCborValue(-1), std::nullopt},
                 {QCborValue(nullptr), std::nullopt},
                 {QCborValue(QStringLiteral("12")), std::nullopt}};
    for (const Case& c : cases) {
        ScriptedRunner runner;
        runner.answer = c.answer;
        EXPECT_EQ(awaitTask(readDiskFreeBytes(runner.channel, QStringLiteral("/records"))), c.expected);
        // value(0) gives an empty pair when no call was made, so the comparison fails instead of
        // reading past the list.
        EXPECT_EQ(runner.calls.value(0).second,
                  QCborValue(QCborMap{{QStringLiteral("path"), QStringLiteral("/records")}}));
    }
    ScriptedRunner refusing;
    refusing.error = QStringLiteral("storage-unavailable");
    EXPECT_THROW(awaitTask(readDiskFreeBytes(refusing.channel, QStringLiteral("/records"))),
                 PlatformException);

    HostRunner host;
    QTemporaryDir dir;
    const std::optional<qint64> free = awaitTask(readDiskFreeBytes(host.channel, dir.path()));
    // Must be fatal, since the next line dereferences the value.
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
}
