/*
 * Converts the two messages that open a session, the controller's request and the host's answer,
 * to JSON and back. Each reader checks the key set of the whole object first, then the values in a
 * fixed order, and stops at the first failure, so a caller gets a complete struct or none.
 * Cameras, candidates, the state and the preview are handed to their own readers and writers. The
 * writers check no limits, so a struct out of range is noticed only when the other side reads it.
 */
#include "session/model/CreateSession.h"

#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "session/model/SdpChecks.h"

#include <QJsonArray>
#include <algorithm>

CreateSessionRequest parseCreateSessionRequest(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"sessionId", u"sessionToken", u"transferLeaseToken", u"controllerPort",
                              u"offerSdp", u"preferredPreview", u"initialCandidateBatch"});
    const QJsonValue batch = object.value(u"initialCandidateBatch");
    // The size is tested before a single candidate is parsed, so an oversized batch costs no
    // parsing. An array of 64 passes and 65 fails; an empty array passes and leaves the list
    // empty.
    if (!batch.isArray() || batch.toArray().size() > CreateSessionRequest::maxInitialCandidates)
        throw FormatError("Invalid initial ICE batch");

    CreateSessionRequest request;
    request.sessionToken = parseUploadToken(object.value(u"sessionToken"));
    request.transferLeaseToken = parseUploadToken(object.value(u"transferLeaseToken"));
    // Both tokens have been parsed by now, so this compares two well-formed values.
    if (constantTimeEquals(request.sessionToken, request.transferLeaseToken))
        throw FormatError("Session credentials must differ");
    request.sessionId = parseOpaqueId(object.value(u"sessionId"));
    request.controllerPort = int(parseBoundedInt(object.value(u"controllerPort"), 1, 65535));
    // The flag true selects the offer rule of checkSdp: the text must contain "a=setup:actpass".
    request.offerSdp = checkSdp(object.value(u"offerSdp"), true);
    request.preferredPreview = parsePreviewPreference(object.value(u"preferredPreview"));
    // Candidates keep their order, and one that fails to parse rejects the whole request.
    for (const QJsonValue& item : batch.toArray())
        request.initialCandidateBatch.append(parseIceCandidate(item));
    return request;
}

QByteArray createSessionRequestJson(const CreateSessionRequest& request) {
    JsonWriter out;
    out.beginObject();
    out.field(u"sessionId", request.sessionId);
    out.field(u"sessionToken", request.sessionToken);
    out.field(u"transferLeaseToken", request.transferLeaseToken);
    out.field(u"controllerPort", request.controllerPort);
    out.field(u"offerSdp", request.offerSdp);
    // A nested value takes two steps: key() writes the name, and the writer called next must
    // supply exactly one value for it.
    out.key(u"preferredPreview");
    writePreviewPreference(out, request.preferredPreview);
    out.key(u"initialCandidateBatch").beginArray();
    for (const IceCandidateDto& candidate : request.initialCandidateBatch)
        writeIceCandidate(out, candidate);
    out.endArray();
    out.endObject();
    return out.bytes();
}

// The answer needs at least one camera and a state that repeats its session id and selected
// camera, or parseCreateSessionAnswer refuses the result.
QByteArray createSessionAnswerJson(const CreateSessionAnswer& answer) {
    JsonWriter out;
    out.beginObject();
    out.field(u"sessionId", answer.sessionId);
    out.field(u"answerSdp", answer.answerSdp);
    out.key(u"state");
    writeSessionStateDocument(out, answer.state);
    out.key(u"cameras").beginArray();
    for (const CameraDescriptor& camera : answer.cameras)
        writeCameraDescriptor(out, camera);
    out.endArray();
    out.field(u"selectedCameraId", answer.selectedCameraId);
    out.field(u"canTakePhotos", answer.canTakePhotos);
    out.field(u"canRecordVideo", answer.canRecordVideo);
    out.field(u"canSelectWebcam", answer.canSelectWebcam);
    out.endObject();
    return out.bytes();
}

CreateSessionAnswer parseCreateSessionAnswer(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"sessionId", u"answerSdp", u"state", u"cameras", u"selectedCameraId",
                              u"canTakePhotos", u"canRecordVideo", u"canSelectWebcam"});
    const QJsonValue cameras = object.value(u"cameras");
    // isArray() comes first because toArray() turns any other value into an empty array.
    if (!cameras.isArray() || cameras.toArray().isEmpty() ||
        cameras.toArray().size() > CreateSessionAnswer::maxCameras)
        throw FormatError("Invalid camera snapshot");

    CreateSessionAnswer answer;
    for (const QJsonValue& camera : cameras.toArray())
        answer.cameras.append(parseCameraDescriptor(camera));
    answer.selectedCameraId = parseOpaqueId(object.value(u"selectedCameraId"));
    // This searches the list filled just above, so the cameras have to be read first. With cameras
    // "a" and "b", a selected id of "c" is refused.
    if (std::none_of(answer.cameras.cbegin(), answer.cameras.cend(),
                     [&](const CameraDescriptor& camera) { return camera.id == answer.selectedCameraId; }))
        throw FormatError("Selected camera is absent");
    answer.state = parseSessionStateDocument(object.value(u"state"));
    answer.sessionId = parseOpaqueId(object.value(u"sessionId"));
    // The session id and the selected camera each appear twice in the message, here and inside the
    // state, and both copies must agree. The state's camera is thereby known to be in the list as
    // well.
    if (answer.state.sessionId != answer.sessionId ||
        answer.state.selectedCameraId != answer.selectedCameraId)
        throw FormatError("Inconsistent session response");
    answer.answerSdp = checkSdp(object.value(u"answerSdp"), false);
    answer.canTakePhotos = parseBoolean(object.value(u"canTakePhotos"));
    answer.canRecordVideo = parseBoolean(object.value(u"canRecordVideo"));
    answer.canSelectWebcam = parseBoolean(object.value(u"canSelectWebcam"));
    return answer;
}
