/*
 * Pins down how the session state document is read, written and brought up to date. The reader is
 * driven by a table: each row alters a fresh copy of a valid sample, and the first message the
 * parser fails with must match exactly, so the rows fix the order of the checks as well as their
 * limits. The writer is held to its exact text and to a round trip through the reader. The last
 * test works on documents built in memory and checks how the elapsed time is derived from the
 * start time.
 */
#include "session/model/SessionStateDocument.h"

#include "core/wire/StrictJson.h"
#include "core/wire/UtcTimestamp.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

// One row of the reader table. The change gets a sample that is valid and idle, so whatever it
// alters is the only reason for a refusal.
struct Case {
    const char* name;
    std::function<void(QJsonObject&)> change;
    std::string failure; // "" when the document is read
};

// The IDs are the index padded with zeros to 32 digits, so 7 becomes 31 zeros and a 7. They all
// differ, which keeps the duplicate check out of the way when the length of the list is under
// test.
QJsonArray artifacts(int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(samples::artifact(QStringLiteral("photo"),
                                      QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'))));
    return list;
}

// Fills in the four recording keys with values the reader accepts together. Rows call it first and
// then spoil one key, so that the failure comes from that key and not from missing metadata.
void recording(QJsonObject& o, const char* state) {
    o["recordingState"] = state;
    o["recordingArtifactId"] = samples::artifactId;
    o["recordingStartedAt"] = "2025-03-07T09:05:00.000Z";
    o["recordingElapsedMs"] = 1500;
}

// Goes through the same timestamp parser as the wire format, so a test instant has the precision a
// document can carry.
Instant at(const char* text) {
    return parseUtcTimestamp(QJsonValue(QString::fromLatin1(text)));
}

} // namespace

TEST(SessionStateDocument, ReaderAcceptsAndRefusesInItsOrder) {
    const std::vector<Case> cases{
        {"as listed", [](QJsonObject&) {}, ""},
        {"unknown key", [](QJsonObject& o) { o["extra"] = 1; }, "Invalid object shape"},
        {"missing permission", [](QJsonObject& o) { o.remove(u"canView"); }, "Invalid object shape"},
        {"no artifacts key", [](QJsonObject& o) { o.remove(u"artifacts"); }, "Invalid object shape"},
        {"100 artifacts", [](QJsonObject& o) { o["artifacts"] = artifacts(100); }, ""},
        {"101 artifacts", [](QJsonObject& o) { o["artifacts"] = artifacts(101); }, "Invalid artifact list"},
        {"artifacts as an object", [](QJsonObject& o) { o["artifacts"] = QJsonObject(); },
         "Invalid artifact list"},
        {"a broken artifact", [](QJsonObject& o) { o["artifacts"] = QJsonArray{QJsonObject()}; },
         "Invalid object shape"},
        {"the same artifact twice",
         [](QJsonObject& o) {
             // Both entries come from the same sample and share its ID. Each is valid alone, so
             // only the comparison between them can fail.
             o["artifacts"] = QJsonArray{samples::artifact(), samples::artifact()};
         },
         "Duplicate artifact ID"},
        {"unknown recording state", [](QJsonObject& o) { o["recordingState"] = "paused"; }, "Invalid enum"},
        {"a recording under way", [](QJsonObject& o) { recording(o, "recording"); }, ""},
        {"a recording starting with its artifact only",
         [](QJsonObject& o) {
             // The start time and the elapsed time stay absent here: an active recording must name
             // its artifact, but the other two keys are optional.
             o["recordingState"] = "starting";
             o["recordingArtifactId"] = samples::artifactId;
         },
         ""},
        {"idle with an elapsed time of 0", [](QJsonObject& o) { o["recordingElapsedMs"] = 0; },
         "Idle recording has active metadata"},
        {"idle with an artifact", [](QJsonObject& o) { o["recordingArtifactId"] = samples::artifactId; },
         "Idle recording has active metadata"},
        {"starting without an artifact", [](QJsonObject& o) { o["recordingState"] = "starting"; },
         "Active recording lacks an artifact"},
        {"recording artifact id malformed",
         [](QJsonObject& o) {
             recording(o, "recording");
             // Overrides the valid ID that recording() has just set, so the order of these two
             // lines matters.
             o["recordingArtifactId"] = "nope";
         },
         "Invalid opaque ID"},
        {"start time not a text",
         [](QJsonObject& o) {
             recording(o, "recording");
             // A value of the wrong JSON type gives another message than a text in the wrong
             // format, which the next row covers.
             o["recordingStartedAt"] = 0;
         },
         "Invalid timestamp"},
        {"start time without milliseconds",
         [](QJsonObject& o) {
             recording(o, "recording");
             // The fraction of a second is required: the same instant written with ".000" passes
             // in the row for a recording under way.
             o["recordingStartedAt"] = "2025-03-07T09:05:00Z";
         },
         "Invalid UTC timestamp"},
        {"elapsed over 30 minutes",
         [](QJsonObject& o) {
             recording(o, "recording");
             // The limit is 30 * 60 * 1000 = 1800000 ms and is itself allowed, as the round trip
             // of the busy document shows. This is one more.
             o["recordingElapsedMs"] = 1800001;
         },
         "Integer outside bounds"},
        {"elapsed as null",
         [](QJsonObject& o) {
             recording(o, "recording");
             // A default QJsonValue is null. The key is still present, so it is read as a bad
             // integer and not taken as left out.
             o["recordingElapsedMs"] = QJsonValue();
         },
         "Invalid integer"},
        {"session id in upper case", [](QJsonObject& o) { o["sessionId"] = samples::sessionId.toUpper(); },
         "Invalid opaque ID"},
        {"revision 0", [](QJsonObject& o) { o["revision"] = 0; }, ""},
        {"revision at its maximum", [](QJsonObject& o) { o["revision"] = 2147483647; }, ""},
        {"revision beyond", [](QJsonObject& o) { o["revision"] = 2147483648.0; }, "Integer outside bounds"},
        {"negative revision", [](QJsonObject& o) { o["revision"] = -1; }, "Integer outside bounds"},
        {"fractional revision", [](QJsonObject& o) { o["revision"] = 1.5; }, "Invalid integer"},
        {"revision as text", [](QJsonObject& o) { o["revision"] = "3"; }, "Invalid integer"},
        {"unknown phase", [](QJsonObject& o) { o["phase"] = "Previewing"; }, "Invalid enum"},
        {"camera id malformed", [](QJsonObject& o) { o["selectedCameraId"] = ""; }, "Invalid opaque ID"},
        {"name of 128 code points",
         [](QJsonObject& o) { o["selectedCameraName"] = samples::codePoints(U'😀', 128); }, ""},
        {"name of 129 code points",
         [](QJsonObject& o) { o["selectedCameraName"] = samples::codePoints(U'é', 129); },
         "Invalid bounded text"},
        {"name with a tab", [](QJsonObject& o) { o["selectedCameraName"] = "Desk\tcamera"; },
         "Invalid bounded text"},
        {"name with DEL", [](QJsonObject& o) { o["selectedCameraName"] = "Desk\x7f"; },
         "Invalid bounded text"},
        {"name with a lone surrogate",
         [](QJsonObject& o) { o["selectedCameraName"] = "Desk " + QString(QChar(0xd800)); },
         "Invalid bounded text"},
        {"empty name", [](QJsonObject& o) { o["selectedCameraName"] = ""; }, "Invalid bounded text"},
        {"preview width 1921", [](QJsonObject& o) { o["previewWidth"] = 1921; }, "Integer outside bounds"},
        {"preview height 1081", [](QJsonObject& o) { o["previewHeight"] = 1081; }, "Integer outside bounds"},
        {"preview at 31 fps", [](QJsonObject& o) { o["previewFps"] = 31; }, "Integer outside bounds"},
        {"no preview yet",
         [](QJsonObject& o) { o["previewWidth"] = o["previewHeight"] = o["previewFps"] = 0; }, ""},
        {"permission as text", [](QJsonObject& o) { o["canSelectWebcam"] = "true"; }, "Invalid boolean"},
        {"a stable code", [](QJsonObject& o) { o["stableErrorCode"] = "camera-disconnected"; }, ""},
        {"a code outside the set", [](QJsonObject& o) { o["stableErrorCode"] = "remote-request"; },
         "Invalid stable error"},
        // Earlier checks win over later ones.
        {"artifact list before recording",
         [](QJsonObject& o) {
             // Two faults in one document: the message tells which check ran first.
             o["artifacts"] = 1;
             o["recordingState"] = "x";
         },
         "Invalid artifact list"},
        {"duplicate before recording",
         [](QJsonObject& o) {
             // The duplicate is found while the list is read, before the unknown recording state
             // is looked at.
             o["artifacts"] = QJsonArray{samples::artifact(), samples::artifact()};
             o["recordingState"] = "x";
         },
         "Duplicate artifact ID"},
        {"recording metadata before the session id",
         [](QJsonObject& o) {
             // Zero is enough to break the idle rule, because the key being present counts and not
             // its value.
             o["recordingElapsedMs"] = 0;
             o["sessionId"] = "x";
         },
         "Idle recording has active metadata"},
        {"camera name before the preview size",
         [](QJsonObject& o) {
             o["selectedCameraName"] = "";
             o["previewWidth"] = -1;
         },
         "Invalid bounded text"},
        {"permissions before the code",
         [](QJsonObject& o) {
             o["canView"] = 1;
             o["stableErrorCode"] = "x";
         },
         "Invalid boolean"},
    };
    // The sample is built anew for each row, so no change leaks into the next one.
    for (const Case& c : cases) {
        QJsonObject object = samples::document();
        c.change(object);
        EXPECT_EQ(samples::failureOf([&] { parseSessionStateDocument(object); }), c.failure) << c.name;
    }
    // A root that is no object at all has its own message, unlike an object with wrong keys, which
    // gives "Invalid object shape".
    EXPECT_EQ(samples::failureOf([] { parseSessionStateDocument(QJsonValue(3)); }), "Invalid object");
}

TEST(SessionStateDocument, WriterLeavesOutAbsentKeysAndReadsBack) {
    // Only a few fields are set. The expected text therefore also fixes the defaults, such as
    // revision 1, the negotiating phase and a preview size of 0.
    SessionStateDocument idle;
    idle.sessionId = samples::sessionId;
    idle.selectedCameraId = samples::cameraId;
    // The quotes in the name check that the writer escapes them.
    idle.selectedCameraName = QStringLiteral("Desk \"camera\"");
    idle.permissions.canRecordVideo = false;
    const QByteArray json = sessionStateDocumentJson(idle);
    // The text is compared as a whole, so the key order is part of the contract. The optional
    // recording keys and the error code are missing altogether instead of being null, while an
    // empty artifact list is still written as [].
    EXPECT_EQ(
        json,
        R"({"sessionId":"0123456789abcdef0123456789abcdef","revision":1,"phase":"negotiating",)"
        R"("selectedCameraId":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","selectedCameraName":"Desk \"camera\"",)"
        R"("previewWidth":0,"previewHeight":0,"previewFps":0,"recordingState":"idle","canView":true,)"
        R"("canTakePhotos":true,"canRecordVideo":false,"canSelectWebcam":true,"artifacts":[]})");
    EXPECT_EQ(parseSessionStateDocument(readJsonValue(json)), idle);

    // Starts from the idle document and fills every optional field, so the round trip covers the
    // keys the first text leaves out.
    SessionStateDocument busy = idle;
    busy.revision = 9;
    busy.phase = WebcamSessionPhase::reconnecting;
    busy.recordingState = WebcamRecordingState::recording;
    // This ID is deliberately not that of the listed artifact, which the lookup at the end of the
    // test relies on.
    busy.recordingArtifactId = samples::otherArtifactId;
    // One microsecond past the second: the comparison after reading back would fail if the writer
    // or the reader rounded to milliseconds.
    busy.recordingStartedAt = at("2025-03-07T09:05:00.000001Z");
    busy.recordingElapsedMs = 1800000;
    busy.artifacts.append(parseArtifactDescriptor(samples::artifact()));
    busy.stableErrorCode = QStringLiteral("camera-disconnected");
    const QByteArray busyJson = sessionStateDocumentJson(busy);
    // The recording keys stand between the state and the permissions, and the six digits of the
    // fraction are kept.
    EXPECT_TRUE(busyJson.contains(
        R"("recordingState":"recording","recordingArtifactId":"cccccccccccccccccccccccccccccccc",)"
        R"("recordingStartedAt":"2025-03-07T09:05:00.000001Z","recordingElapsedMs":1800000,)"
        R"("canView":true)"));
    // The bracket closes the artifact list, so this also proves that the error code is the last
    // key.
    EXPECT_TRUE(busyJson.endsWith(R"(],"stableErrorCode":"camera-disconnected"})"));
    EXPECT_EQ(parseSessionStateDocument(readJsonValue(busyJson)), busy);

    // The copy without recording keeps everything else.
    const SessionStateDocument stopped = busy.withoutRecording();
    // The operands are optionals, so this tests presence: an elapsed time of 0 that was left
    // behind would fail too.
    EXPECT_FALSE(stopped.recordingArtifactId || stopped.recordingStartedAt || stopped.recordingElapsedMs);
    EXPECT_EQ(stopped.artifacts, busy.artifacts);
    // Compares addresses: the lookup has to return the element inside the document and not a copy.
    // std::as_const keeps the index operator from detaching a list whose data is shared with
    // another copy, which would move the elements.
    EXPECT_EQ(busy.artifact(samples::artifactId), &std::as_const(busy).artifacts[0]);
    // The ID belongs to the recording under way but to no entry of the list, and the lookup
    // searches only the list.
    EXPECT_EQ(busy.artifact(samples::otherArtifactId), nullptr);
}

TEST(SessionStateDocument, LiveElapsedFollowsTheRecordingClock) {
    const Instant now = at("2025-03-07T10:00:00.000Z");
    // Paired with a start at the negative maximum, the gap is twice the largest instant. The
    // result must still be the 30 minute cap.
    const Instant farthest = Instant::fromMicroseconds(Instant::maxMicroseconds);
    struct LiveCase {
        const char* name;
        WebcamRecordingState state;
        std::optional<Instant> startedAt;
        Instant now;
        std::optional<qint64> expected;
    };
    // Elapsed time is cut down to whole milliseconds (1500999 µs gives 1500), capped at 1800000
    // (40 minutes would be 2400000) and never negative for a start in the future. When idle or
    // without a start time, the stored value is left alone.
    const std::vector<LiveCase> cases{
        {"1.5 s", WebcamRecordingState::recording, now.addMicroseconds(-1'500'999), now, 1500},
        {"40 minutes", WebcamRecordingState::recording, now.addMicroseconds(-40LL * 60 * 1'000'000), now,
         1800000},
        {"in the future", WebcamRecordingState::stopping, now.addMicroseconds(5'000'000), now, 0},
        {"just started", WebcamRecordingState::starting, now, now, 0},
        {"idle", WebcamRecordingState::idle, now.addMicroseconds(-2'000'000), now, 7},
        {"no start time", WebcamRecordingState::starting, std::nullopt, now, 7},
        {"instants farthest apart", WebcamRecordingState::recording,
         Instant::fromMicroseconds(-Instant::maxMicroseconds), farthest, 1800000},
    };
    for (const LiveCase& c : cases) {
        SessionStateDocument document;
        document.recordingState = c.state;
        document.recordingArtifactId = samples::artifactId;
        document.recordingStartedAt = c.startedAt;
        // 7 is a marker that no computed case yields, so finding it again means the field was not
        // touched.
        document.recordingElapsedMs = 7;
        const SessionStateDocument live = withLiveElapsed(document, c.now);
        EXPECT_EQ(live.recordingElapsedMs, c.expected) << c.name;
        // With the elapsed time set back to the marker, the two documents must be equal, which
        // proves that nothing else was changed.
        SessionStateDocument rest = live;
        rest.recordingElapsedMs = 7;
        EXPECT_EQ(rest, document) << c.name;
    }
}
