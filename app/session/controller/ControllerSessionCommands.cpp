/*
 * Builds the commands this controller sends to the host and keeps the local session in step with
 * the replies. The send methods require a previewing host, fill in a command made by commandOf and
 * pass it to queueSessionCommand, whose queue runs sendAgainWhenStale and, through it,
 * sendSessionCommand once or twice. Captures take a longer way through requestRemoteCapture, which
 * sets up local bookkeeping first and undoes it on failure. Code that resumes after a wait tests
 * the engine's alive flag before it touches `owner_` again.
 */
#include "session/controller/ControllerSessionCommands.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "core/wire/FormatError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "session/Loggers.h"
#include "session/controller/ControllerPeerErrors.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/controller/OutgoingSessionEngine.h"

#include <QJsonObject>

ControllerSessionCommands::ControllerSessionCommands(OutgoingSessionEngine& owner)
    : owner_(owner) {}

// The reference is to the session the engine holds at this moment. A caller that still needs it
// after an await takes a copy, as requestRemoteCapture does.
const OutgoingWebcamSession& ControllerSessionCommands::requirePreviewingOutgoingSession() const {
    const OutgoingWebcamSession* session = owner_.session();
    if (!session)
        throw ApiError(404, QStringLiteral("session-not-found"));
    if (session->state.phase != WebcamSessionPhase::previewing)
        throw ApiError(409, QStringLiteral("session-not-ready"));
    return *session;
}

// Fills in what every command needs; the artifact, camera, quality or preview is added by the
// caller.
SessionCommand ControllerSessionCommands::commandOf(const OutgoingWebcamSession& session,
                                                    WebcamCommandName name) const {
    SessionCommand command;
    command.commandId = newOpaqueId();
    // Fixed when the command is made: one queued behind a command that moves the host's revision is
    // judged by the host's revision rule.
    command.expectedRevision = session.state.revision;
    command.command = name;
    return command;
}

QCoro::Task<CommandResult> ControllerSessionCommands::queueSessionCommand(SessionCommand command) {
    // The queue may call this long after it was made, so the flag and the command are captured by
    // value and `this` is used only once the flag has been tested. The lambda is not a coroutine
    // itself: it hands back the task of sendAgainWhenStale, which has its own copy of the command.
    const auto send = [this, alive = owner_.alive(), command]() -> QCoro::Task<CommandResult> {
        if (!*alive)
            throw ApiError(404, QStringLiteral("session-not-found"));
        return sendAgainWhenStale(command);
    };
    co_return co_await chain_.run<CommandResult>(send);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendAgainWhenStale(SessionCommand command) {
    std::exception_ptr refusal;
    try {
        co_return co_await sendSessionCommand(command);
    } catch (const ApiError& error) {
        if (error.code() != QLatin1String("stale-revision"))
            throw;
        // Kept for later because co_await is not allowed inside a catch block, and the second
        // attempt has to be awaited.
        refusal = std::current_exception();
    }
    // The host's document moves on its own between commands (a capture finishing, a transfer's
    // progress), so a press right after a photo can carry a revision the host has just left. The
    // refusal brought the host's document: the command is asked once more against it, as a new one.
    const OutgoingWebcamSession* session = owner_.session();
    // sendSessionCommand has already applied any document the refusal carried. A command made at
    // revision 7 is repeated if the session now stands at 9; if it still stands at 7, a repeat
    // would be the same request, so the refusal goes to the caller.
    if (!session || session->state.revision == command.expectedRevision)
        std::rethrow_exception(refusal);
    qCInfo(logWebcamSession).noquote()
        << QStringLiteral("Command refused as stale, sent again at revision %1").arg(session->state.revision);
    command.commandId = newOpaqueId();
    command.expectedRevision = session->state.revision;
    // Outside the try, so a second stale refusal reaches the caller and there is no third attempt.
    co_return co_await sendSessionCommand(command);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendSessionCommand(SessionCommand command) {
    const OutgoingWebcamSession* current = owner_.session();
    if (!current)
        throw ApiError(404, QStringLiteral("session-not-found"));
    // A copy, because the session in the slot can change or go while the request is under way, and
    // the id is needed afterwards.
    const OutgoingWebcamSession session = *current;
    const std::shared_ptr<bool> alive = owner_.alive();
    PeerReply reply;
    std::exception_ptr failure;
    try {
        reply = co_await owner_.sendToHost(session, "POST", QStringLiteral("/commands"),
                                           sessionCommandJson(command), nullptr,
                                           owner_.dependencies().limits.hostRequest);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, QStringLiteral("session-not-found"));
    if (failure) {
        qCInfo(logWebcamSession).noquote()
            << withError(QStringLiteral("Command to the host failed"), errorText(failure));
        // No reply at all: the host is not ready for it, as far as we can tell.
        throw apiErrorFromPeerReply(std::nullopt, QJsonValue());
    }
    if (!reply.isSuccess()) {
        // A refusal that carries the host's document still brings the session up to date.
        const QJsonValue body = decodeJson(reply.body);
        const QJsonValue state = body.toObject().value(u"state");
        if (body.isObject() && !state.isNull() && !state.isUndefined()) {
            // A document that cannot be parsed is logged and dropped, so the caller still gets the
            // host's status and code and not a format error.
            try {
                owner_.applyRemoteSessionState(parseSessionStateDocument(state));
            } catch (const FormatError& error) {
                qCInfo(logWebcamSession).noquote() << withError(
                    QStringLiteral("State of a refused command ignored"), QString::fromUtf8(error.what()));
            }
        }
        throw apiErrorFromPeerReply(reply.status, body);
    }
    // Parsed completely before anything is applied: a reply that fails to parse leaves the session
    // as it was.
    const CommandResult result = parseCommandResult(readJsonValue(reply.body));
    owner_.applyRemoteSessionState(result.state);
    if (result.cameras)
        owner_.editSession(session.sessionId,
                           [&result](OutgoingWebcamSession& changed) { changed.cameras = *result.cameras; });
    co_return result;
}

QCoro::Task<CommandResult> ControllerSessionCommands::requestRemoteCapture(WebcamCommandName name,
                                                                           RecordKind kind,
                                                                           CaptureQuality quality) {
    const OutgoingWebcamSession session = requirePreviewingOutgoingSession();
    OutgoingSessionContext& context = owner_.dependencies().context;
    ArtifactTransferLayer& transfers = owner_.engine().dependencies().transfers;
    const std::shared_ptr<bool> alive = owner_.alive();
    // The revision is taken before the record is awaited. If the host moves on in the meantime,
    // the repeat in sendAgainWhenStale makes up for it.
    SessionCommand command = commandOf(session, name);
    command.artifactId = newOpaqueId();
    command.quality = quality;
    // The record, the reservation and the command share one artifact id. The record comes first,
    // so that it exists before the host can have anything to deliver for that id.
    co_await context.createRequestedRecord(session.host, command.artifactId, kind, quality,
                                           session.state.selectedCameraName);
    if (!*alive)
        throw ApiError(404, QStringLiteral("session-not-found"));

    std::optional<CommandResult> result;
    std::exception_ptr failure;
    try {
        // Inside the try, so that a reservation that throws also fails the record created above.
        transfers.reserveArtifactInLease(session.sessionId, command.artifactId);
        result = co_await queueSessionCommand(command);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::move(*result);
    if (!*alive)
        std::rethrow_exception(failure);
    // Stands for a failure that is no ApiError, such as a successful reply that does not parse.
    // The record fails with this code then, but the reservation is kept.
    QString code = QStringLiteral("invalid-session-state");
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        code = error.code();
        // Whatever the host said, it holds no capture for this id: nothing will arrive for it, also
        // when it was "session-not-ready".
        transfers.releaseArtifactReservation(session.sessionId, command.artifactId);
    } catch (...) {
    }
    // An error in here is only logged, so the caller gets the failure of the capture itself from
    // the rethrow below.
    try {
        co_await context.failRecord(command.artifactId, code);
    } catch (...) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Failing the record of a refused capture failed"),
                         errorText(std::current_exception()));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendTakePhotoCommand(CaptureQuality quality) {
    return requestRemoteCapture(WebcamCommandName::takePhoto, RecordKind::photo, quality);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendStartVideoCommand(CaptureQuality quality) {
    return requestRemoteCapture(WebcamCommandName::startVideo, RecordKind::video, quality);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendStopVideoCommand() {
    // This method is not a coroutine: its checks throw straight at the caller, before any task
    // exists, and the reference is used only until the command is queued. The capture methods
    // above report the same errors through their task.
    const OutgoingWebcamSession& session = requirePreviewingOutgoingSession();
    if (!session.state.recordingArtifactId)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    SessionCommand command = commandOf(session, WebcamCommandName::stopVideo);
    command.artifactId = *session.state.recordingArtifactId;
    return queueSessionCommand(command);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendSelectCameraCommand(QString cameraId) {
    const OutgoingWebcamSession& session = requirePreviewingOutgoingSession();
    // A malformed id ends here with a FormatError, before a command is made, so it is not sent to
    // the host.
    if (!isOpaqueId(cameraId))
        throw FormatError("Invalid opaque ID");
    SessionCommand command = commandOf(session, WebcamCommandName::selectCamera);
    command.cameraId = cameraId;
    return queueSessionCommand(command);
}

QCoro::Task<CommandResult> ControllerSessionCommands::sendSetPreviewCommand(bool highQuality) {
    const OutgoingWebcamSession& session = requirePreviewingOutgoingSession();
    SessionCommand command = commandOf(session, WebcamCommandName::setPreview);
    // The codec and frame rate are those the session was started with, not the present preference,
    // so this command asks for a different quality within what was negotiated.
    command.preview = owner_.dependencies().context.previewFor(highQuality, session.runtime->codec,
                                                               session.runtime->frameRate);
    return queueSessionCommand(command);
}

// Changes the local session only; the host is not told.
void ControllerSessionCommands::setControllerPreviewMirror(bool mirror) {
    const OutgoingWebcamSession* session = owner_.session();
    if (session && session->mirror != mirror)
        owner_.editSession(session->sessionId,
                           [mirror](OutgoingWebcamSession& changed) { changed.mirror = mirror; });
}

void ControllerSessionCommands::findControllerArtifact(const std::optional<QString>& artifactId) {
    // Without a session the call returns quietly, even for an id that would otherwise get the 404.
    const OutgoingWebcamSession* session = owner_.session();
    if (!session)
        return;
    if (artifactId && !session->pendingArtifactIds.contains(*artifactId))
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    if (artifactId == session->viewedArtifactId)
        return;
    owner_.editSession(session->sessionId, [&artifactId](OutgoingWebcamSession& changed) {
        changed.viewedArtifactId = artifactId;
    });
}

QCoro::Task<ArtifactTransferCancelResult>
ControllerSessionCommands::cancelRemoteArtifactTransfer(QString artifactId) {
    const OutgoingWebcamSession* session = owner_.session();
    if (!session || !session->pendingArtifactIds.contains(artifactId))
        co_return ArtifactTransferCancelResult::notActive;
    // Copied before the await, after which the session pointer is no longer used.
    const QString sessionId = session->sessionId;
    const std::shared_ptr<bool> alive = owner_.alive();
    const ArtifactTransferCancelResult result =
        co_await owner_.dependencies().context.cancelIncomingArtifact(sessionId, artifactId);
    // Any other result leaves the artifact among those followed.
    if (*alive && (result == ArtifactTransferCancelResult::canceled ||
                   result == ArtifactTransferCancelResult::alreadyCanceled))
        owner_.forgetPendingArtifact(artifactId);
    co_return result;
}
