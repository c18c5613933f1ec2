/*
 * Checks how the create-session request and answer are read from JSON and written back to it. Both
 * reader tests start from a valid message, let a case alter it, parse it and compare the failure
 * text with the expected one. Cases with two faults at once pin the order of the readers' checks,
 * because only the fault checked first is reported. The writer tests look at the order of keys in
 * the written bytes and then parse those bytes, expecting a value equal to the one written.
 */
#include "session/model/CreateSession.h"

#include "core/wire/StrictJson.h"
#include "session/model/SessionModelSamples.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One row of a reader test. The change is applied in place to a freshly built valid message, so a
// row spells out only what makes it differ, and the failure text must match exactly.
struct Case {
    const char* name;
    // A std::function rather than a function pointer, because some rows capture a local string by
    // value.
    std::function<void(QJsonObject&)> change;
    std::string failure; // "" when the message is read
};

// Each value here is one the reader accepts, so when a case replaces a single field, that field
// alone decides the outcome.
QJsonObject preview() {
    return {{"maxWidth", 1280}, {"maxHeight", 720}, {"codec", "h264"}, {"frameRate", "auto"}};
}

// The valid request that the cases start from. Its two tokens must differ and its offer must keep
// the default setup of samples::sdp(), since the reader refuses equal tokens and an offer whose
// setup is "active".
QJsonObject request() {
    return {{"sessionId", samples::sessionId},
            {"sessionToken", samples::sessionToken},
            {"transferLeaseToken", samples::leaseToken},
            {"controllerPort", 53317},
            {"offerSdp", samples::sdp()},
            {"preferredPreview", preview()},
            {"initialCandidateBatch", QJsonArray{samples::candidate()}}};
}

// Gives a list of well-formed candidates, so that a refusal can only come from their number.
QJsonArray candidates(int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(samples::candidate());
    return list;
}

// Sets one field of the nested preview, or adds it if the key is new, as the "bitrate" case does.
// toObject() returns a copy, so the changed copy has to be stored back; without the last line the
// request would stay as it was.
void setPreview(QJsonObject& o, const char* key, const QJsonValue& value) {
    QJsonObject changed = o["preferredPreview"].toObject();
    changed[QLatin1String(key)] = value;
    o["preferredPreview"] = changed;
}

// The valid answer that the cases start from. Its parts have to agree: the selected camera is
// among the cameras, and the state names the same session and the same selected camera. A case
// that breaks one of these links must leave the others whole to get the failure it expects.
QJsonObject answer() {
    return {{"sessionId", samples::sessionId},
            {"answerSdp", samples::sdp(QStringLiteral("active"))},
            {"state", samples::document()},
            {"cameras", QJsonArray{samples::camera()}},
            {"selectedCameraId", samples::cameraId},
            {"canTakePhotos", true},
            {"canRecordVideo", false},
            {"canSelectWebcam", true}};
}

// The first camera keeps the sample id, so the answer's selection is still on offer when the list
// grows. The others get their index padded with zeros to 32 digits, which keeps the ids distinct
// and well-formed: index 1 gives 31 zeros and a 1, index 31 gives 30 zeros and 31.
QJsonArray cameras(int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(samples::camera(i == 0 ? samples::cameraId
                                           : QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'))));
    return list;
}

// Works like setPreview on the nested state: change a copy, then store it back.
void setState(QJsonObject& o, const char* key, const QJsonValue& value) {
    QJsonObject state = o["state"].toObject();
    state[QLatin1String(key)] = value;
    o["state"] = state;
}

} // namespace

// The limits are probed on both sides where they matter: 64 candidates pass and 65 fail, a token
// of 86 characters passes and one of 87 fails, port 65535 passes and 65536 fails, a width of 1920
// passes and 1921 fails. Moving one of these limits by one breaks a case.
TEST(CreateSessionRequest, ReaderAcceptsAndRefusesInItsOrder) {
    // Its 47 characters lie between the refused length of 42 and the accepted 86, so that the dots
    // and not the length are what the case tests.
    const QString bad = QStringLiteral("not.a.token.not.a.token.not.a.token.not.a.token");
    const std::vector<Case> cases{
        {"as listed", [](QJsonObject&) {}, ""},
        {"unknown key", [](QJsonObject& o) { o["extra"] = 0; }, "Invalid object shape"},
        {"missing key", [](QJsonObject& o) { o.remove(u"preferredPreview"); }, "Invalid object shape"},
        {"no initial candidates", [](QJsonObject& o) { o["initialCandidateBatch"] = QJsonArray(); }, ""},
        {"64 initial candidates", [](QJsonObject& o) { o["initialCandidateBatch"] = candidates(64); }, ""},
        {"65 initial candidates", [](QJsonObject& o) { o["initialCandidateBatch"] = candidates(65); },
         "Invalid initial ICE batch"},
        {"candidates as an object", [](QJsonObject& o) { o["initialCandidateBatch"] = QJsonObject(); },
         "Invalid initial ICE batch"},
        {"session token of 42", [](QJsonObject& o) { o["sessionToken"] = QString(42, QLatin1Char('s')); },
         "Invalid token"},
        {"session token of 86", [](QJsonObject& o) { o["sessionToken"] = QString(86, QLatin1Char('s')); },
         ""},
        {"session token of 87", [](QJsonObject& o) { o["sessionToken"] = QString(87, QLatin1Char('s')); },
         "Invalid token"},
        {"lease token with dots", [=](QJsonObject& o) { o["transferLeaseToken"] = bad; }, "Invalid token"},
        {"equal tokens", [](QJsonObject& o) { o["transferLeaseToken"] = samples::sessionToken; },
         "Session credentials must differ"},
        {"session id malformed", [](QJsonObject& o) { o["sessionId"] = "abc"; }, "Invalid opaque ID"},
        {"port 0", [](QJsonObject& o) { o["controllerPort"] = 0; }, "Integer outside bounds"},
        {"port 65535", [](QJsonObject& o) { o["controllerPort"] = 65535; }, ""},
        {"port 65536", [](QJsonObject& o) { o["controllerPort"] = 65536; }, "Integer outside bounds"},
        {"port as text", [](QJsonObject& o) { o["controllerPort"] = "53317"; }, "Invalid integer"},
        {"offer with setup active",
         [](QJsonObject& o) { o["offerSdp"] = samples::sdp(QStringLiteral("active")); }, "Invalid SDP setup"},
        {"offer not a text", [](QJsonObject& o) { o["offerSdp"] = QJsonValue(); }, "Invalid SDP"},
        {"maxWidth 1920", [](QJsonObject& o) { setPreview(o, "maxWidth", 1920); }, ""},
        {"maxWidth 1921", [](QJsonObject& o) { setPreview(o, "maxWidth", 1921); }, "Integer outside bounds"},
        {"maxHeight 0", [](QJsonObject& o) { setPreview(o, "maxHeight", 0); }, "Integer outside bounds"},
        {"codec av1", [](QJsonObject& o) { setPreview(o, "codec", "av1"); }, "Invalid enum"},
        {"frame rate fps30", [](QJsonObject& o) { setPreview(o, "frameRate", "fps30"); }, ""},
        {"frame rate fps25", [](QJsonObject& o) { setPreview(o, "frameRate", "fps25"); }, "Invalid enum"},
        {"frame rate automatic", [](QJsonObject& o) { setPreview(o, "frameRate", "automatic"); },
         "Invalid enum"},
        {"preview with another key", [](QJsonObject& o) { setPreview(o, "bitrate", 1); },
         "Invalid object shape"},
        {"a relay candidate",
         [](QJsonObject& o) {
             // One candidate is within the batch size, so the refusal comes from reading the
             // candidate itself.
             o["initialCandidateBatch"] = QJsonArray{
                 samples::candidate(QStringLiteral("candidate:1 1 udp 1 198.51.100.1 3478 typ relay"))};
         },
         "Non-host ICE candidate"},
        // Earlier checks win over later ones.
        {"batch size before tokens",
         [](QJsonObject& o) {
             // The number of candidates is checked before the tokens, but their contents only
             // after the preview, as the last case shows. The reader thus looks at the batch at
             // two points.
             o["initialCandidateBatch"] = candidates(65);
             o["sessionToken"] = 1;
         },
         "Invalid initial ICE batch"},
        {"token syntax before equality",
         [](QJsonObject& o) {
             // The two tokens are malformed and also equal; were equality checked first, the
             // failure would be "Session credentials must differ".
             o["sessionToken"] = "x";
             o["transferLeaseToken"] = "x";
         },
         "Invalid token"},
        {"equality before the session id",
         [](QJsonObject& o) {
             // The repeated token is well-formed, so the syntax check passes and equality is the
             // first check to fail.
             o["transferLeaseToken"] = samples::sessionToken;
             o["sessionId"] = 1;
         },
         "Session credentials must differ"},
        {"port before the offer",
         [](QJsonObject& o) {
             o["controllerPort"] = 0;
             o["offerSdp"] = "";
         },
         "Integer outside bounds"},
        {"offer before the preview",
         [](QJsonObject& o) {
             // An empty offer gives "Invalid SDP", while the unknown codec would give "Invalid
             // enum", so the text tells which was checked first.
             o["offerSdp"] = "";
             setPreview(o, "codec", "x");
         },
         "Invalid SDP"},
        {"preview before the candidates",
         [](QJsonObject& o) {
             // A list with one empty object passes the size check and can fail only when its
             // element is read, which must come after the preview.
             setPreview(o, "codec", "x");
             o["initialCandidateBatch"] = QJsonArray{QJsonObject()};
         },
         "Invalid enum"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that no change carries over into the next one.
        QJsonObject object = request();
        c.change(object);
        EXPECT_EQ(samples::failureOf([&] { parseCreateSessionRequest(object); }), c.failure) << c.name;
    }
    // A value that is not an object at all is refused before its keys are looked at.
    EXPECT_EQ(samples::failureOf([] { parseCreateSessionRequest(QJsonArray()); }), "Invalid object");
}

TEST(CreateSessionRequest, WriterKeepsKeyOrderAndReadsBack) {
    CreateSessionRequest sent;
    sent.sessionId = samples::sessionId;
    sent.sessionToken = samples::sessionToken;
    sent.transferLeaseToken = samples::leaseToken;
    sent.controllerPort = 53317;
    sent.offerSdp = samples::sdp();
    // These values differ from those in preview(), so the test also covers the names of another
    // codec and another frame rate.
    sent.preferredPreview = {1920, 1080, WebcamPreviewCodec::vp8, WebcamFrameRate::fps15};
    sent.initialCandidateBatch = {{samples::hostCandidate, QStringLiteral("0"), 0}};
    const QByteArray json = createSessionRequestJson(sent);
    const qsizetype offer = json.indexOf("\"offerSdp\"");
    // Fixes the first two keys and that nothing, not even a space, stands before or between them.
    EXPECT_TRUE(json.startsWith(R"({"sessionId":"0123456789abcdef0123456789abcdef","sessionToken":")"));
    // The comma right after the digits shows that the port is written as a number; the reader
    // would refuse it as text.
    EXPECT_LT(json.indexOf("\"transferLeaseToken\""), json.indexOf("\"controllerPort\":53317,"));
    EXPECT_LT(json.indexOf("\"controllerPort\""), offer);
    // One unbroken piece of text pins the order of the preview's four fields and that the
    // candidates follow it directly.
    EXPECT_TRUE(json.contains(R"(,"preferredPreview":{"maxWidth":1920,"maxHeight":1080,"codec":"vp8",)"
                              R"("frameRate":"fps15"},"initialCandidateBatch":[{"candidate":")"));
    // Reading back covers what the checks above leave out, such as the text of the offer, whose
    // line breaks have to survive escaping.
    EXPECT_EQ(parseCreateSessionRequest(readJsonValue(json)), sent);
}

TEST(CreateSessionAnswer, ReaderAcceptsAndRefusesInItsOrder) {
    // The same id that cameras() gives to its second camera: absent from the sample answer, but on
    // offer after cameras(2).
    const QString otherCamera = QStringLiteral("00000000000000000000000000000001");
    const std::vector<Case> cases{
        {"as listed", [](QJsonObject&) {}, ""},
        {"unknown key", [](QJsonObject& o) { o["answer"] = 0; }, "Invalid object shape"},
        {"missing permission", [](QJsonObject& o) { o.remove(u"canSelectWebcam"); }, "Invalid object shape"},
        {"no cameras", [](QJsonObject& o) { o["cameras"] = QJsonArray(); }, "Invalid camera snapshot"},
        {"32 cameras", [](QJsonObject& o) { o["cameras"] = cameras(32); }, ""},
        {"33 cameras", [](QJsonObject& o) { o["cameras"] = cameras(33); }, "Invalid camera snapshot"},
        {"cameras as an object", [](QJsonObject& o) { o["cameras"] = samples::camera(); },
         "Invalid camera snapshot"},
        {"a camera without a name",
         [](QJsonObject& o) {
             // The list still holds one camera, so its size is fine and the failure comes from
             // reading the camera's name.
             QJsonObject camera = samples::camera();
             camera["name"] = "";
             o["cameras"] = QJsonArray{camera};
         },
         "Invalid bounded text"},
        {"selected camera malformed", [](QJsonObject& o) { o["selectedCameraId"] = "camera"; },
         "Invalid opaque ID"},
        {"selected camera not offered", [=](QJsonObject& o) { o["selectedCameraId"] = otherCamera; },
         "Selected camera is absent"},
        {"a broken state", [](QJsonObject& o) { setState(o, "phase", "lost"); }, "Invalid enum"},
        {"state of another session",
         [](QJsonObject& o) { setState(o, "sessionId", QStringLiteral("f").repeated(32)); },
         "Inconsistent session response"},
        {"state with another camera selected",
         [=](QJsonObject& o) {
             // With two cameras the other one is really on offer, so the only fault left is that
             // the state and the answer select different cameras.
             o["cameras"] = cameras(2);
             setState(o, "selectedCameraId", otherCamera);
         },
         "Inconsistent session response"},
        {"session id malformed", [](QJsonObject& o) { o["sessionId"] = 0; }, "Invalid opaque ID"},
        {"answer offering actpass", [](QJsonObject& o) { o["answerSdp"] = samples::sdp(); }, ""},
        {"answer without setup",
         [](QJsonObject& o) {
             // Renames the attribute instead of dropping the line, so the SDP keeps its shape and
             // lacks only the setup.
             o["answerSdp"] = samples::sdp().replace(QStringLiteral("a=setup:"), QStringLiteral("a=x:"));
         },
         "Invalid SDP setup"},
        {"answer with audio",
         [](QJsonObject& o) {
             o["answerSdp"] = samples::sdp(QStringLiteral("active"), {QStringLiteral("m=audio 9 RTP 0")});
         },
         "Invalid SDP"},
        {"permission as text", [](QJsonObject& o) { o["canRecordVideo"] = "false"; }, "Invalid boolean"},
        // Earlier checks win over later ones.
        {"cameras before the selection",
         [](QJsonObject& o) {
             o["cameras"] = QJsonArray();
             o["selectedCameraId"] = 0;
         },
         "Invalid camera snapshot"},
        {"selection before the state",
         [=](QJsonObject& o) {
             o["selectedCameraId"] = otherCamera;
             o["state"] = 0;
         },
         "Selected camera is absent"},
        {"state before the session id",
         [](QJsonObject& o) {
             // The broken state gives "Invalid object"; the session id, had it been checked first,
             // would give "Invalid opaque ID".
             o["state"] = 0;
             o["sessionId"] = 0;
         },
         "Invalid object"},
        {"consistency before the answer",
         [](QJsonObject& o) {
             // Thirty-two times "f" is a well-formed id of another session, so the state itself
             // can be read and only the comparison with the answer fails.
             setState(o, "sessionId", QStringLiteral("f").repeated(32));
             o["answerSdp"] = 0;
         },
         "Inconsistent session response"},
        {"answer before the permissions",
         [](QJsonObject& o) {
             o["answerSdp"] = 0;
             o["canTakePhotos"] = 0;
         },
         "Invalid SDP"},
    };
    for (const Case& c : cases) {
        QJsonObject object = answer();
        c.change(object);
        EXPECT_EQ(samples::failureOf([&] { parseCreateSessionAnswer(object); }), c.failure) << c.name;
    }
}

TEST(CreateSessionAnswer, WriterKeepsKeyOrderAndReadsBack) {
    // Taken from the reader rather than filled in by hand, so this test depends on the sample
    // answer being accepted.
    const CreateSessionAnswer read = parseCreateSessionAnswer(answer());
    const QByteArray json = createSessionAnswerJson(read);
    // The permissions are listed with their values, so that writing canRecordVideo with the value
    // of one of the others would show.
    const QList<QByteArray> keys{"\"sessionId\":",
                                 "\"answerSdp\":",
                                 "\"state\":",
                                 "\"cameras\":",
                                 "\"selectedCameraId\":",
                                 "\"canTakePhotos\":true",
                                 "\"canRecordVideo\":false",
                                 "\"canSelectWebcam\":true"};
    qsizetype at = 0;
    for (const QByteArray& key : keys) {
        // The state repeats some keys inside; the answer's own come after the previous one.
        const qsizetype found = json.indexOf(key, at);
        // A missing key gives -1, which is below the position reached so far and fails here.
        EXPECT_GE(found, at) << key.constData();
        at = found;
    }
    // In this raw string \r\n stands for the four escaped characters in the JSON, not for a line
    // break.
    EXPECT_TRUE(json.startsWith(R"({"sessionId":"0123456789abcdef0123456789abcdef","answerSdp":"v=0\r\n)"));
    // The leading bracket closes the camera list, so the selection must follow it directly and the
    // permissions must end the object.
    EXPECT_TRUE(
        json.endsWith(R"(],"selectedCameraId":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","canTakePhotos":true,)"
                      R"("canRecordVideo":false,"canSelectWebcam":true})"));
    EXPECT_EQ(parseCreateSessionAnswer(readJsonValue(json)), read);
}
