/*
 * Runs the controller's commands against the current host session and turns their outcome into a
 * status and a JSON body. A command is tied to its command id, waits in the session's chain,
 * passes the pairing, permission, revision and phase checks, and is then handed to the part of the
 * engine that does the work. Session state is read from the engine and changed through its
 * lifecycle object, while the times of the last photo and camera switch are kept here. Nearly
 * every step may suspend, so after a wait the alive flag is tested before the engine, and the
 * session is looked up again.
 */
#include "session/host/HostSessionCommands.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "session/Loggers.h"
#include "session/cameras/CameraSwitch.h"
#include "session/capture/CaptureErrors.h"
#include "session/host/HostArtifacts.h"
#include "session/host/WebcamSessionNotifier.h"

#include <QTimer>
#include <algorithm>

namespace {

const QString kSessionNotFound = QStringLiteral("session-not-found");

} // namespace

HostSessionCommands::HostSessionCommands(WebcamSessionNotifier& engine)
    : engine_(engine) {}

QCoro::Task<CommandResponse> HostSessionCommands::enqueueIncomingCommand(SessionCommand command) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        throw ApiError(404, kSessionNotFound);
    // Id and runtime are copied out of the session because the command may wait in the chain until
    // after the session has left its slot. The shared runtime keeps the chain and the reply cache
    // alive until then.
    const QString sessionId = session->sessionId;
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // This text goes to runOnce with the command id, so that a repeat can be told from a known id
    // that arrives with other content.
    const QByteArray canonical = canonicalJsonText(decodeJson(sessionCommandJson(command)));
    // Named: a lambda written inside a co_await expression is destroyed twice by our compiler.
    const auto queued = [this, alive = engine_.alive(), runtime, sessionId, command] {
        return runtime->commandChain.run<CommandResponse>(
            [this, alive, sessionId, command] { return runChained(alive, sessionId, command); });
    };
    co_return co_await runtime->commandReplies.runOnce(command.commandId, canonical, queued);
}

QCoro::Task<CommandResponse> HostSessionCommands::runChained(std::shared_ptr<bool> alive, QString sessionId,
                                                             SessionCommand command) {
    // Queued behind earlier commands, it may start after the engine is gone.
    if (!*alive)
        co_return CommandResponse{404, failedCommandJson(kSessionNotFound, std::nullopt)};
    // The exception is kept and examined after the handler, because the reply needs the engine and
    // the alive flag must be tested before that.
    std::exception_ptr failure;
    try {
        const CommandResult result = co_await runSessionCommand(sessionId, command);
        co_return CommandResponse{200, commandResultJson(result)};
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return CommandResponse{404, failedCommandJson(kSessionNotFound, std::nullopt)};
    // The session may have ended during the command, in which case the error reply carries no
    // state. Otherwise it carries the current document, so a controller refused for a stale
    // revision learns the new one.
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        co_return CommandResponse{
            error.status(),
            failedCommandJson(error.code(),
                              session ? std::optional(withLiveElapsed(session->state)) : std::nullopt)};
    } catch (...) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Webcam command failed"), errorText(failure));
    }
    // Whatever is not an ApiError is logged with its text, while the controller gets just this
    // general code.
    co_return CommandResponse{422, failedCommandJson(QStringLiteral("invalid-session-state"),
                                                     session ? std::optional(session->state) : std::nullopt)};
}

// The order of the checks matters: pairing, then permissions, then revision, then phase. Each one
// relies on what the earlier one has brought up to date.
QCoro::Task<CommandResult> HostSessionCommands::runSessionCommand(QString sessionId, SessionCommand command) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const std::optional<FavoriteDevice> peer =
        engine_.dependencies().favorites.findPairedById(session->incomingPairId);
    if (!peer || !peer->pairId)
        throw ApiError(401, QStringLiteral("unpaired-devices"));
    const std::shared_ptr<bool> alive = engine_.alive();
    // Brings the document in line with the stored pairing before the revision is compared. If the
    // command names revision 5 and a permission has changed, the document moves to 6 and the
    // command fails as stale. If viewing was revoked, the session ends here and the lookup below
    // gives 404.
    co_await engine_.lifecycle().applyPeerPermissions(*peer);
    session = *alive ? engine_.incoming(sessionId) : nullptr;
    if (!session)
        throw ApiError(404, kSessionNotFound);
    if (command.expectedRevision != session->state.revision)
        throw ApiError(409, QStringLiteral("stale-revision"));
    // Ending is exempt, so a session that is still negotiating or reconnecting can be ended by its
    // controller. The other commands need a running preview.
    if (command.command != WebcamCommandName::end && session->state.phase != WebcamSessionPhase::previewing)
        throw ApiError(409, QStringLiteral("session-not-ready"));

    switch (command.command) {
    case WebcamCommandName::takePhoto:
        co_await takeSessionPhoto(sessionId, command.artifactId, command.quality, *peer);
        break;
    case WebcamCommandName::startVideo:
        co_await engine_.recording().startSessionRecording(sessionId, command.artifactId, command.quality,
                                                           *peer);
        break;
    case WebcamCommandName::stopVideo:
        co_await engine_.recording().stopSessionRecording(sessionId, command.artifactId);
        break;
    case WebcamCommandName::selectCamera:
        co_await selectCamera(sessionId, command.cameraId, *peer);
        break;
    case WebcamCommandName::setPreview:
        co_await engine_.preview().setSessionPreview(sessionId, command.preview);
        break;
    // Just the phase changes here, so that the reply already shows the winding down. The teardown
    // is started by the timer further below.
    case WebcamCommandName::end:
        engine_.lifecycle().enterWindingDown();
        break;
    }

    session = *alive ? engine_.incoming(sessionId) : nullptr;
    if (!session)
        throw ApiError(404, kSessionNotFound);
    CommandResult result;
    result.commandId = command.commandId;
    result.revision = session->state.revision;
    result.state = withLiveElapsed(session->state);
    // The selectCamera step stored the descriptors in the session before it returned, so this list
    // already reflects the switch.
    if (command.command == WebcamCommandName::selectCamera)
        result.cameras = session->cameras;
    if (command.command == WebcamCommandName::end) {
        // Begins once this command has its reply.
        QTimer::singleShot(0, &engine_, [this, sessionId] {
            // Ending acts on whichever session is in the slot, so the id is compared first. The
            // engine is the timer's context object, so Qt drops the call if the engine is
            // destroyed before it fires.
            if (engine_.incoming(sessionId))
                engine_.lifecycle().startEndingIncomingSession({.reason = QStringLiteral("remote-request")});
        });
    }
    co_return result;
}

QCoro::Task<void> HostSessionCommands::takeSessionPhoto(QString sessionId, QString artifactId,
                                                        CaptureQuality quality, FavoriteDevice peer) {
    if (!peer.allowTakePhotos)
        throw ApiError(403, QStringLiteral("take-photos-not-allowed"));
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    if (session->state.recordingState != WebcamRecordingState::idle || anyCaptureRunning(session->state))
        throw ApiError(409, QStringLiteral("invalid-session-state"));
    checkNewArtifactId(session->state, artifactId);
    checkCaptureQuality(*session, RecordKind::photo, quality);
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    const qint64 now = deps.clock();
    // With a spacing of 1000 ms, for example, a photo at 5000 makes one at 5999 fail with 429 and
    // one at 6000 pass.
    if (lastPhotoAt_ && now - *lastPhotoAt_ < deps.limits.photoSpacingMs)
        throw ApiError(429, QStringLiteral("rate-limited"));
    // The time is noted before the camera is tried, so a photo that fails also counts towards the
    // spacing.
    lastPhotoAt_ = now;
    deps.transfers.reserveArtifactInLease(sessionId, artifactId);

    const std::shared_ptr<bool> alive = engine_.alive();
    // Runtime, camera and handle are held by this coroutine, since a teardown during the capture
    // empties the runtime's own members.
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture();
    QList<ArtifactDescriptor> artifacts = session->state.artifacts;
    artifacts.append(createdArtifact(artifactId, RecordKind::photo, quality));
    // Listed before the capture starts, so the document shows the photo while it is being taken
    // and the later updates find an entry to change.
    engine_.lifecycle().setIncomingArtifacts(artifacts);

    std::optional<CaptureResult> photo;
    std::exception_ptr failure;
    try {
        if (!camera || !capture)
            throw CaptureStateError("The capture handle is closed");
        photo = co_await camera->capturePhoto(capture, quality);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    if (failure) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Photo capture failed"), errorText(failure));
        // The reservation is given back whether or not the session still exists; the artifact can
        // be marked as failed just while there is a document holding it.
        engine_.handOff().releaseReservation(sessionId, artifactId);
        if (engine_.incoming(sessionId))
            engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
                return failedArtifact(artifact, QStringLiteral("capture-write-failed"), true);
            });
        throw ApiError(422, QStringLiteral("capture-write-failed"));
    }
    // The picture was taken, but its session ended meanwhile. There is no document to list it in,
    // so its reservation is released and nothing is handed off.
    if (!engine_.incoming(sessionId)) {
        engine_.handOff().releaseReservation(sessionId, artifactId);
        throw ApiError(404, kSessionNotFound);
    }
    // Finalizing and ready are two separate updates, each with its own revision: a document at 8
    // goes to 9 and then to 10.
    engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
        artifact.status = WebcamArtifactStatus::finalizing;
        return artifact;
    });
    engine_.lifecycle().updateIncomingArtifact(artifactId, [&](ArtifactDescriptor artifact) {
        return readyArtifact(artifact, *photo, std::nullopt);
    });
    co_await engine_.handOff().handOff(sessionId, artifactId, RecordKind::photo, *photo);
}

void HostSessionCommands::attachCameraSwitch(const QString& sessionId,
                                             const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    // The callbacks below are stored in the runtime's own camera part, so a shared pointer to the
    // runtime would make it own itself and stay in memory.
    const std::weak_ptr<CapturePreviewRuntime> owner = runtime;
    SessionCameraRuntime& cameras = *runtime->cameras;
    cameras.clock = engine_.dependencies().clock;
    // This lambda is not a coroutine: it throws at the call when the runtime is gone, and
    // otherwise passes on the task, which holds the runtime itself.
    cameras.verifyReplacementPreview = [this, owner](CameraService::HandlePtr handle) -> QCoro::Task<void> {
        const std::shared_ptr<CapturePreviewRuntime> current = owner.lock();
        if (!current)
            throw ApiError(404, QStringLiteral("session-not-found"));
        return engine_.preview().verifyReplacementPreview(current, std::move(handle));
    };
    cameras.publishChange = [this, alive, sessionId](const CameraSwitchChange& change) {
        if (!*alive || !engine_.incoming(sessionId))
            return;
        // The camera fields alone are written over the current document, so changes made to other
        // fields during the switch are kept.
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
            SessionStateDocument next = document;
            next.selectedCameraId = change.selectedCameraId;
            next.selectedCameraName = change.selectedCameraName;
            next.previewWidth = change.previewWidth;
            next.previewHeight = change.previewHeight;
            next.previewFps = change.previewFps;
            return next;
        });
    };
    cameras.endSessionWithError = [this, alive, sessionId](const QString& code) {
        if (*alive && engine_.incoming(sessionId))
            engine_.lifecycle().startEndingIncomingSession({.errorCode = code});
    };
}

QCoro::Task<void> HostSessionCommands::selectCamera(QString sessionId, QString cameraId,
                                                    FavoriteDevice peer) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // The switch reads the state of the session as it is now, and keeps the camera service alive
    // while it waits on it.
    const std::shared_ptr<CameraService> camera = runtime->camera;
    SessionCameraRuntime& cameras = *runtime->cameras;
    cameras.recordingState = session->state.recordingState;
    cameras.artifactCaptureRunning = anyCaptureRunning(session->state);
    // The last switch time belongs to this object and not to the session's runtime. It is lent to
    // the switch here and read back afterwards, so the spacing carries over to the next session.
    cameras.lastSwitchAt = lastSwitchAt_;
    const std::shared_ptr<bool> alive = engine_.alive();
    std::exception_ptr failure;
    try {
        co_await selectSessionCamera(runtime->cameras, cameraId, peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    // Time and descriptors are taken over after a failed switch too, and the failure is then
    // passed on to runChained for the reply.
    lastSwitchAt_ = cameras.lastSwitchAt;
    if (engine_.incoming(sessionId))
        engine_.lifecycle().setIncomingCameras(cameras.descriptors);
    if (failure)
        std::rethrow_exception(failure);
}
