/*
 * Reads and writes session commands, their results and their failures. The command name decides
 * which payload keys are allowed, and readPayload and writePayload each switch on it, so a new
 * command or payload field has to be added to both. Session states, cameras and preview
 * preferences are handled by their own readers and writers. The result reader also compares values
 * that the message carries twice.
 */
#include "session/model/SessionCommand.h"

#include "core/wire/FormatError.h"
#include "core/wire/JsonWriter.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// Reads the payload into the command: exactly the keys of its command, each checked.
void readPayload(SessionCommand& command, const QJsonValue& value) {
    const QJsonObject payload = parseJsonObject(value);
    // The command name must be set before this call, since it selects the keys. Only the fields of
    // that command are filled in and the others keep their defaults; a takePhoto payload with a
    // cameraId fails the shape check.
    switch (command.command) {
    case WebcamCommandName::takePhoto:
    case WebcamCommandName::startVideo:
        checkObjectShape(payload, {u"artifactId", u"quality"});
        command.artifactId = parseOpaqueId(payload.value(u"artifactId"));
        command.quality = parseEnumByName<CaptureQuality>(payload.value(u"quality"));
        return;
    case WebcamCommandName::stopVideo:
        checkObjectShape(payload, {u"artifactId"});
        command.artifactId = parseOpaqueId(payload.value(u"artifactId"));
        return;
    case WebcamCommandName::selectCamera:
        checkObjectShape(payload, {u"cameraId"});
        command.cameraId = parseOpaqueId(payload.value(u"cameraId"));
        return;
    case WebcamCommandName::setPreview:
        // No shape check is needed here because parsePreviewPreference makes its own.
        command.preview = parsePreviewPreference(payload);
        return;
    case WebcamCommandName::end:
        // The payload must still be an object, but an empty one.
        checkObjectShape(payload, {});
        return;
    }
}

void writePayload(JsonWriter& out, const SessionCommand& command) {
    // writePreviewPreference opens and closes its own object, so this case has to leave before the
    // beginObject below.
    if (command.command == WebcamCommandName::setPreview) {
        writePreviewPreference(out, command.preview);
        return;
    }
    out.beginObject();
    switch (command.command) {
    case WebcamCommandName::takePhoto:
    case WebcamCommandName::startVideo:
        out.field(u"artifactId", command.artifactId);
        out.field(u"quality", QString(nameOf(command.quality)));
        break;
    case WebcamCommandName::stopVideo:
        out.field(u"artifactId", command.artifactId);
        break;
    case WebcamCommandName::selectCamera:
        out.field(u"cameraId", command.cameraId);
        break;
    // setPreview has returned above and is listed only to complete the switch; end writes an empty
    // object, which is what readPayload expects.
    case WebcamCommandName::setPreview:
    case WebcamCommandName::end:
        break;
    }
    out.endObject();
}
} // namespace

SessionCommand parseSessionCommand(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"commandId", u"expectedRevision", u"command", u"payload"});
    SessionCommand command;
    // The name is read first because readPayload depends on it. An unknown command is therefore
    // reported before a bad payload, and a bad payload before a bad commandId.
    command.command = parseEnumByName<WebcamCommandName>(object.value(u"command"));
    readPayload(command, object.value(u"payload"));
    command.commandId = parseOpaqueId(object.value(u"commandId"));
    command.expectedRevision =
        parseBoundedInt(object.value(u"expectedRevision"), 0, SessionStateDocument::maxRevision);
    return command;
}

QByteArray sessionCommandJson(const SessionCommand& command) {
    JsonWriter out;
    out.beginObject();
    out.field(u"commandId", command.commandId);
    out.field(u"expectedRevision", std::int64_t(command.expectedRevision));
    out.field(u"command", QString(nameOf(command.command)));
    out.key(u"payload");
    writePayload(out, command);
    out.endObject();
    return out.bytes();
}

QByteArray commandResultJson(const CommandResult& result) {
    JsonWriter out;
    out.beginObject();
    out.field(u"commandId", result.commandId);
    // The revision is written here and again inside the state; the two must be equal or
    // parseCommandResult refuses the message.
    out.field(u"revision", std::int64_t(result.revision));
    out.key(u"state");
    writeSessionStateDocument(out, result.state);
    // An unset list drops the key, but a list that is set and empty is written as an empty array,
    // which parseCommandResult refuses.
    if (result.cameras) {
        out.key(u"cameras").beginArray();
        for (const CameraDescriptor& camera : *result.cameras)
            writeCameraDescriptor(out, camera);
        out.endArray();
    }
    out.endObject();
    return out.bytes();
}

QByteArray failedCommandJson(const QString& code, const std::optional<SessionStateDocument>& state) {
    JsonWriter out;
    out.beginObject();
    out.field(u"code", code);
    // The revision is taken from the state itself, so the two agree, and without a state both keys
    // are left out.
    if (state) {
        out.field(u"revision", std::int64_t(state->revision));
        out.key(u"state");
        writeSessionStateDocument(out, *state);
    }
    out.endObject();
    return out.bytes();
}

CommandResult parseCommandResult(const QJsonValue& value) {
    const QJsonObject object = parseJsonObject(value);
    checkObjectShape(object, {u"commandId", u"revision", u"state"}, {u"cameras"});
    CommandResult result;
    result.state = parseSessionStateDocument(object.value(u"state"));
    result.revision = parseBoundedInt(object.value(u"revision"), 0, SessionStateDocument::maxRevision);
    // The state is parsed first so that its revision is at hand: a result of revision 7 around a
    // state of revision 6 is refused.
    if (result.revision != result.state.revision)
        throw FormatError("Command result revision mismatch");
    const QJsonValue cameras = object.value(u"cameras");
    // A missing key and an explicit null both leave the cameras unset. The contains() test is
    // needed because a missing key yields an undefined value, which isNull() does not cover, and
    // it would then fail as a non-array.
    if (object.contains(u"cameras") && !cameras.isNull()) {
        if (!cameras.isArray() || cameras.toArray().isEmpty() ||
            cameras.toArray().size() > CommandResult::maxCameras)
            throw FormatError("Invalid command camera snapshot");
        QList<CameraDescriptor> list;
        for (const QJsonValue& camera : cameras.toArray())
            list.append(parseCameraDescriptor(camera));
        result.cameras = list;
    }
    result.commandId = parseOpaqueId(object.value(u"commandId"));
    return result;
}
