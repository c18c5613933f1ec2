/*
 * Tests the command messages of a session and the bodies that answer them. Commands are parsed
 * into a struct and written back, so reader and writer are held to the same format; broken
 * commands show which check speaks first. Replies are written from a parsed sample state and
 * compared as exact text, then read back from JSON objects with and without a camera list. The
 * samples are tied together by numbers: commands expect revision 4, while the sample state and the
 * result around it are at revision 3.
 */
#include "session/model/SessionCommand.h"

#include "core/wire/StrictJson.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString commandId = QStringLiteral("dddddddddddddddddddddddddddddddd");

QJsonObject command(const char* name, const QJsonObject& payload) {
    return {{"commandId", commandId}, {"expectedRevision", 4}, {"command", name}, {"payload", payload}};
}

// Serves both takePhoto and startVideo, whose payloads have the same keys. Given to stopVideo it
// becomes a refusal case, since quality is one key too many there.
QJsonObject capture(const char* quality = "high") {
    return {{"artifactId", samples::artifactId}, {"quality", quality}};
}

QJsonObject preview() {
    return {{"maxWidth", 640}, {"maxHeight", 360}, {"codec", "vp8"}, {"frameRate", "fps10"}};
}

// Sets only what all commands share. The payload fields keep their defaults until a test fills
// those of its own command.
SessionCommand expected(WebcamCommandName name) {
    SessionCommand result;
    result.commandId = commandId;
    result.expectedRevision = 4;
    result.command = name;
    return result;
}

} // namespace

TEST(SessionCommand, EachCommandCarriesItsOwnPayload) {
    SessionCommand photo = expected(WebcamCommandName::takePhoto);
    photo.artifactId = samples::artifactId;
    photo.quality = CaptureQuality::high;
    // Copied from the photo, so the artifact ID carries over and just the command and the quality
    // differ.
    SessionCommand video = photo;
    video.command = WebcamCommandName::startVideo;
    video.quality = CaptureQuality::standard;
    SessionCommand stop = expected(WebcamCommandName::stopVideo);
    stop.artifactId = samples::artifactId;
    SessionCommand select = expected(WebcamCommandName::selectCamera);
    select.cameraId = samples::cameraId;
    SessionCommand setPreview = expected(WebcamCommandName::setPreview);
    // These values are filled in by position and repeat those of preview(); the two have to change
    // together.
    setPreview.preview = {640, 360, WebcamPreviewCodec::vp8, WebcamFrameRate::fps10};

    const struct {
        QJsonObject json;
        SessionCommand command;
    } cases[]{
        {command("takePhoto", capture()), photo},
        {command("startVideo", capture("standard")), video},
        {command("stopVideo", {{"artifactId", samples::artifactId}}), stop},
        {command("selectCamera", {{"cameraId", samples::cameraId}}), select},
        {command("setPreview", preview()), setPreview},
        {command("end", {}), expected(WebcamCommandName::end)},
    };
    for (const auto& c : cases) {
        const QString name = c.json["command"].toString();
        EXPECT_EQ(parseSessionCommand(c.json), c.command) << qPrintable(name);
        // The writer gives the same keys in the fixed order: commandId, expectedRevision, command, payload.
        const QByteArray written = sessionCommandJson(c.command);
        // Both sides have been through Qt's JSON objects, which do not keep the order of keys.
        // This comparison therefore covers names and values only, and the check of the leading
        // text below covers the order.
        EXPECT_EQ(canonicalJsonText(readJsonValue(written)), canonicalJsonText(c.json)) << qPrintable(name);
        EXPECT_TRUE(written.startsWith(
            R"({"commandId":"dddddddddddddddddddddddddddddddd","expectedRevision":4,"command":")"))
            << qPrintable(name);
    }
    EXPECT_EQ(sessionCommandJson(photo),
              R"({"commandId":"dddddddddddddddddddddddddddddddd","expectedRevision":4,"command":"takePhoto",)"
              R"("payload":{"artifactId":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","quality":"high"}})");
    // The order inside the payload is fixed as well: sorted by name, codec would come first.
    EXPECT_TRUE(
        sessionCommandJson(setPreview)
            .endsWith(R"("payload":{"maxWidth":640,"maxHeight":360,"codec":"vp8","frameRate":"fps10"}})"));
}

TEST(SessionCommand, ReaderRefusesInItsOrder) {
    // The last three cases break two things at once, and the message tells which is checked first:
    // the command name, then its payload, then the command ID, then the revision. The revision may
    // go up to 2147483647, the largest 32-bit signed integer; the next number is written as a
    // double because it does not fit an int.
    const struct {
        const char* name;
        QJsonObject json;
        // May be nullptr when the JSON is already broken as built.
        std::function<void(QJsonObject&)> change;
        std::string failure;
    } cases[]{
        {"unknown key", command("end", {}), [](QJsonObject& o) { o["sentAt"] = 0; }, "Invalid object shape"},
        {"no payload", command("end", {}), [](QJsonObject& o) { o.remove(u"payload"); },
         "Invalid object shape"},
        {"unknown command", command("end", {}), [](QJsonObject& o) { o["command"] = "End"; }, "Invalid enum"},
        {"payload not an object", command("end", {}), [](QJsonObject& o) { o["payload"] = QJsonArray(); },
         "Invalid object"},
        {"end with a payload", command("end", {{"reason", "bye"}}), nullptr, "Invalid object shape"},
        {"photo without quality", command("takePhoto", {{"artifactId", samples::artifactId}}), nullptr,
         "Invalid object shape"},
        {"photo with a camera",
         command("takePhoto",
                 {{"artifactId", samples::artifactId}, {"quality", "high"}, {"cameraId", samples::cameraId}}),
         nullptr, "Invalid object shape"},
        {"photo id malformed", command("takePhoto", {{"artifactId", "B"}, {"quality", "high"}}), nullptr,
         "Invalid opaque ID"},
        {"video of unknown quality", command("startVideo", capture("best")), nullptr, "Invalid enum"},
        {"stop with a quality", command("stopVideo", capture()), nullptr, "Invalid object shape"},
        {"camera id malformed", command("selectCamera", {{"cameraId", 7}}), nullptr, "Invalid opaque ID"},
        {"preview too wide", command("setPreview", preview()),
         [](QJsonObject& o) {
             // The payload is a copy, so the new width takes effect only once it is stored back.
             QJsonObject payload = o["payload"].toObject();
             payload["maxWidth"] = 1921;
             o["payload"] = payload;
         },
         "Integer outside bounds"},
        {"preview without codec",
         command("setPreview", {{"maxWidth", 640}, {"maxHeight", 360}, {"frameRate", "auto"}}), nullptr,
         "Invalid object shape"},
        {"command id malformed", command("end", {}), [](QJsonObject& o) { o["commandId"] = "x"; },
         "Invalid opaque ID"},
        {"revision at its maximum", command("end", {}),
         [](QJsonObject& o) { o["expectedRevision"] = 2147483647; }, ""},
        {"revision beyond", command("end", {}), [](QJsonObject& o) { o["expectedRevision"] = 2147483648.0; },
         "Integer outside bounds"},
        {"negative revision", command("end", {}), [](QJsonObject& o) { o["expectedRevision"] = -1; },
         "Integer outside bounds"},
        // Earlier checks win over later ones.
        {"command before payload", command("lookAround", {{"x", 1}}), nullptr, "Invalid enum"},
        {"payload before the command id", command("stopVideo", {}),
         [](QJsonObject& o) { o["commandId"] = 0; }, "Invalid object shape"},
        {"command id before the revision", command("end", {}),
         [](QJsonObject& o) {
             // Both fields are bad, but only the first one checked may be reported.
             o["commandId"] = 0;
             o["expectedRevision"] = -1;
         },
         "Invalid opaque ID"},
    };
    for (const auto& c : cases) {
        QJsonObject object = c.json;
        // Calling an empty std::function would throw std::bad_function_call, so cases without a
        // change skip it.
        if (c.change)
            c.change(object);
        EXPECT_EQ(samples::failureOf([&] { parseSessionCommand(object); }), c.failure) << c.name;
    }
}

TEST(SessionCommand, ResultAndFailureBodies) {
    SessionStateDocument state = parseSessionStateDocument(samples::document());
    // The state's own text is taken from its writer, so the comparisons below pin just the
    // envelope around it: which keys appear and in what order.
    const QByteArray stateJson = sessionStateDocumentJson(state);
    CommandResult result{commandId, state.revision, state, std::nullopt};
    EXPECT_EQ(commandResultJson(result),
              R"({"commandId":"dddddddddddddddddddddddddddddddd","revision":3,"state":)" + stateJson + "}");

    const CameraDescriptor camera = parseCameraDescriptor(samples::camera());
    // With a list present the cameras key follows the state; without one, as in the comparison
    // above, the key is left out and not written as null.
    result.cameras = QList<CameraDescriptor>{camera};
    EXPECT_EQ(commandResultJson(result),
              R"({"commandId":"dddddddddddddddddddddddddddddddd","revision":3,"state":)" + stateJson +
                  R"(,"cameras":[)" + cameraDescriptorJson(camera) + "]}");

    EXPECT_EQ(failedCommandJson(QStringLiteral("stale-revision"), state),
              R"({"code":"stale-revision","revision":3,"state":)" + stateJson + "}");
    // The revision is taken from the state, so without a state both keys disappear and the code
    // stands alone.
    EXPECT_EQ(failedCommandJson(QStringLiteral("session-not-found"), std::nullopt),
              R"({"code":"session-not-found"})");
}

namespace {

QJsonObject commandResult(const QJsonValue& cameras = QJsonValue::Undefined) {
    // The revision has to equal the one inside samples::document(), because the reader compares
    // the two.
    QJsonObject result{{"commandId", commandId}, {"revision", 3}, {"state", samples::document()}};
    // Undefined leaves the key out, while a null is stored as a real value; the tests need both
    // forms.
    if (!cameras.isUndefined())
        result.insert("cameras", cameras);
    return result;
}

} // namespace

TEST(CommandResult, ReadsTheHostsReplyWithOrWithoutCameras) {
    const CommandResult plain = parseCommandResult(commandResult());
    EXPECT_EQ(plain.commandId, commandId);
    EXPECT_EQ(plain.revision, 3);
    EXPECT_EQ(plain.state.revision, 3);
    EXPECT_FALSE(plain.cameras);
    // An explicit null means the same as a missing key: no camera list.
    EXPECT_FALSE(parseCommandResult(commandResult(QJsonValue::Null)).cameras);
    // Three different IDs, so that the list holds distinct cameras.
    const CommandResult switched = parseCommandResult(commandResult(QJsonArray{
        samples::camera(), samples::camera(samples::artifactId), samples::camera(samples::otherArtifactId)}));
    // Must stop the test on failure, since reading the size through an empty optional is
    // undefined.
    ASSERT_TRUE(switched.cameras);
    EXPECT_EQ(switched.cameras->size(), 3);
}

TEST(CommandResult, RefusesWhatDoesNotMatch) {
    QJsonObject otherRevision = commandResult();
    // The envelope now says 4 while the state inside still says 3.
    otherRevision.insert("revision", 4);
    QJsonObject extra = commandResult();
    extra.insert("code", "ok");
    QJsonObject badId = commandResult();
    badId.insert("commandId", "x");
    QJsonArray tooMany;
    for (int i = 0; i < 33; ++i)
        tooMany.append(samples::camera());
    // An empty list is refused although null and a missing key are accepted, so a host without a
    // list to send has to leave it out. A list that is too long gets the same message as an empty
    // one.
    const struct {
        const char* name;
        QJsonValue value;
        const char* message;
    } cases[] = {
        {"revision of another state", otherRevision, "Command result revision mismatch"},
        {"extra key", extra, "Invalid object shape"},
        {"empty camera list", commandResult(QJsonArray{}), "Invalid command camera snapshot"},
        {"33 cameras", commandResult(tooMany), "Invalid command camera snapshot"},
        {"bad command id", badId, "Invalid opaque ID"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(samples::failureOf([&] { parseCommandResult(test.value); }), test.message) << test.name;
}
