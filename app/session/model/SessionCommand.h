#pragma once

#include "artifacts/RecordEnums.h"
#include "session/model/CameraDescriptor.h"
#include "session/model/PreviewPreference.h"
#include "session/model/SessionStateDocument.h"
#include "session/model/WebcamCommandName.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// One command of a controller to a running session, made against the revision it last saw. Only the
// arguments of its command are used: artifactId and quality for takePhoto and startVideo, artifactId
// for stopVideo, cameraId for selectCamera, preview for setPreview, none for end.
struct SessionCommand {
    QString commandId;
    qint64 expectedRevision = 0;
    WebcamCommandName command = WebcamCommandName::end;
    QString artifactId;
    CaptureQuality quality = CaptureQuality::standard;
    QString cameraId;
    PreviewPreference preview;

    bool operator==(const SessionCommand&) const = default;
};

// The strict reader, stopping at the first failure in this order: an object; exactly "commandId",
// "expectedRevision", "command", "payload" ("Invalid object shape"); the command's name ("Invalid
// enum"); the payload, an object of exactly the command's keys; commandId; expectedRevision
// 0..2147483647.
SessionCommand parseSessionCommand(const QJsonValue& value);
// {"commandId", "expectedRevision", "command", "payload"} with the command's own payload.
QByteArray sessionCommandJson(const SessionCommand& command);

// The reply of a command that succeeded: the document after it and, after a camera switch, the
// session's cameras.
struct CommandResult {
    static constexpr qsizetype maxCameras = 32;

    QString commandId;
    qint64 revision = 0;
    SessionStateDocument state;
    std::optional<QList<CameraDescriptor>> cameras;
};
// {"commandId", "revision", "state", "cameras"}, cameras left out when absent.
QByteArray commandResultJson(const CommandResult& result);
// The strict reader, stopping at the first failure in this order: exactly commandId, revision, state
// and an optional cameras ("Invalid object shape"); the state; revision 0..2147483647 and the state's
// own ("Command result revision mismatch"); cameras, when not null, 1 to 32 descriptors ("Invalid
// command camera snapshot"); commandId.
CommandResult parseCommandResult(const QJsonValue& value);

// The reply of a command that failed while running: {"code"} and, while the session still exists,
// "revision" and "state" of its current document.
QByteArray failedCommandJson(const QString& code, const std::optional<SessionStateDocument>& state);
