#include "session/host/HostSessionCommands.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "session/Loggers.h"
#include "session/cameras/CameraSwitch.h"
#include "session/capture/CaptureErrors.h"
#include "session/host/RecordingElapsed.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/model/SessionTransitions.h"

#include <QTimer>
#include <algorithm>

namespace {

const QString kSessionNotFound = QStringLiteral("session-not-found");

bool isCapturing(const ArtifactDescriptor& artifact) {
    return artifact.status == WebcamArtifactStatus::capturing ||
           artifact.status == WebcamArtifactStatus::finalizing;
}

bool anyCaptureRunning(const SessionStateDocument& document) {
    return std::any_of(document.artifacts.cbegin(), document.artifacts.cend(), isCapturing);
}

// A new artifact as the command creates it.
ArtifactDescriptor createdArtifact(const QString& artifactId, RecordKind kind, CaptureQuality quality) {
    ArtifactDescriptor artifact;
    artifact.artifactId = artifactId;
    artifact.kind = kind;
    artifact.quality = quality;
    artifact.status =
        kind == RecordKind::photo ? WebcamArtifactStatus::capturing : WebcamArtifactStatus::recording;
    artifact.capturedAt = Instant::nowUtc();
    return artifact;
}

// The artifact once its file is ready to be sent.
ArtifactDescriptor readyArtifact(ArtifactDescriptor artifact, const CaptureResult& capture,
                                 const std::optional<QString>& reason) {
    artifact.status = WebcamArtifactStatus::awaitingTransfer;
    artifact.transferPhase = WebcamTransferPhase::queued;
    artifact.retryAvailable = true;
    artifact.width = int(capture.width);
    artifact.height = int(capture.height);
    artifact.sizeBytes = capture.sizeBytes;
    if (artifact.kind == RecordKind::video) {
        artifact.durationMs = capture.durationMs;
        artifact.posterAvailable = capture.poster != nullptr;
        if (reason)
            artifact.stableErrorCode = reason;
    }
    return artifact;
}

// The artifact once its capture or its hand-off failed; a recording that never started has no
// transfer to fail.
ArtifactDescriptor failedArtifact(ArtifactDescriptor artifact, const QString& code, bool transferFailed) {
    artifact.status = WebcamArtifactStatus::failed;
    artifact.stableErrorCode = code;
    artifact.retryAvailable = false;
    if (transferFailed)
        artifact.transferPhase = WebcamTransferPhase::failed;
    return artifact;
}

SessionStateDocument idleRecording(const SessionStateDocument& document) {
    SessionStateDocument next = document.withoutRecording();
    next.recordingState = WebcamRecordingState::idle;
    return next;
}

// Marks its completion when the operation it guards ends, however it ends.
struct CompleteOnExit {
    Completion completion;
    ~CompleteOnExit() { completion.complete(); }
};

} // namespace

HostSessionCommands::HostSessionCommands(WebcamSessionNotifier& engine)
    : engine_(engine) {}

QCoro::Task<CommandResponse> HostSessionCommands::enqueueIncomingCommand(SessionCommand command) {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const QString sessionId = session->sessionId;
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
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
    std::exception_ptr failure;
    try {
        const CommandResult result = co_await runSessionCommand(sessionId, command);
        co_return CommandResponse{200, commandResultJson(result)};
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return CommandResponse{404, failedCommandJson(kSessionNotFound, std::nullopt)};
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
    co_return CommandResponse{422, failedCommandJson(QStringLiteral("invalid-session-state"),
                                                     session ? std::optional(session->state) : std::nullopt)};
}

QCoro::Task<CommandResult> HostSessionCommands::runSessionCommand(QString sessionId, SessionCommand command) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const std::optional<FavoriteDevice> peer =
        engine_.dependencies().favorites.findPairedById(session->incomingPairId);
    if (!peer || !peer->pairId)
        throw ApiError(401, QStringLiteral("unpaired-devices"));
    const std::shared_ptr<bool> alive = engine_.alive();
    co_await engine_.lifecycle().applyPeerPermissions(*peer);
    session = *alive ? engine_.incoming(sessionId) : nullptr;
    if (!session)
        throw ApiError(404, kSessionNotFound);
    if (command.expectedRevision != session->state.revision)
        throw ApiError(409, QStringLiteral("stale-revision"));
    if (command.command != WebcamCommandName::end && session->state.phase != WebcamSessionPhase::previewing)
        throw ApiError(409, QStringLiteral("session-not-ready"));

    switch (command.command) {
    case WebcamCommandName::takePhoto:
        co_await takeSessionPhoto(sessionId, command.artifactId, command.quality, *peer);
        break;
    case WebcamCommandName::startVideo:
        co_await startSessionRecording(sessionId, command.artifactId, command.quality, *peer);
        break;
    case WebcamCommandName::stopVideo:
        co_await stopSessionRecording(sessionId, command.artifactId);
        break;
    case WebcamCommandName::selectCamera:
        co_await selectCamera(sessionId, command.cameraId, *peer);
        break;
    case WebcamCommandName::setPreview:
        co_await engine_.preview().setSessionPreview(sessionId, command.preview);
        break;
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
    if (command.command == WebcamCommandName::selectCamera)
        result.cameras = session->cameras;
    if (command.command == WebcamCommandName::end) {
        // Begins once this command has its reply.
        QTimer::singleShot(0, &engine_, [this, sessionId] {
            if (engine_.incoming(sessionId))
                engine_.lifecycle().startEndingIncomingSession({.reason = QStringLiteral("remote-request")});
        });
    }
    co_return result;
}

void HostSessionCommands::checkNewArtifactId(const SessionStateDocument& document,
                                             const QString& artifactId) const {
    if (document.artifact(artifactId))
        throw ApiError(409, QStringLiteral("invalid-command"));
    if (document.artifacts.size() >= SessionStateDocument::maxArtifacts)
        throw ApiError(413, QStringLiteral("rate-limited"));
    const auto inTransfer =
        std::count_if(document.artifacts.cbegin(), document.artifacts.cend(), [](const auto& a) {
            return a.status == WebcamArtifactStatus::awaitingTransfer ||
                   a.status == WebcamArtifactStatus::transferring;
        });
    if (inTransfer >= 8)
        throw ApiError(409, QStringLiteral("rate-limited"));
}

void HostSessionCommands::checkCaptureQuality(const IncomingWebcamSession& session, RecordKind kind,
                                              CaptureQuality quality) const {
    for (const CameraDescriptor& camera : session.cameras) {
        if (camera.id != session.state.selectedCameraId)
            continue;
        const QList<QualityProfile>& offered =
            kind == RecordKind::photo ? camera.photoQualities : camera.videoQualities;
        if (std::any_of(offered.cbegin(), offered.cend(),
                        [&](const auto& q) { return q.quality == quality; }))
            return;
    }
    throw ApiError(422, QStringLiteral("unsupported-capture-quality"));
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
    if (lastPhotoAt_ && now - *lastPhotoAt_ < deps.limits.photoSpacingMs)
        throw ApiError(429, QStringLiteral("rate-limited"));
    lastPhotoAt_ = now;
    deps.transfers.reserveArtifactInLease(sessionId, artifactId);

    const std::shared_ptr<bool> alive = engine_.alive();
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture();
    QList<ArtifactDescriptor> artifacts = session->state.artifacts;
    artifacts.append(createdArtifact(artifactId, RecordKind::photo, quality));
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
        releaseReservation(sessionId, artifactId);
        if (engine_.incoming(sessionId))
            engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
                return failedArtifact(artifact, QStringLiteral("capture-write-failed"), true);
            });
        throw ApiError(422, QStringLiteral("capture-write-failed"));
    }
    if (!engine_.incoming(sessionId)) {
        releaseReservation(sessionId, artifactId);
        throw ApiError(404, kSessionNotFound);
    }
    engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
        artifact.status = WebcamArtifactStatus::finalizing;
        return artifact;
    });
    engine_.lifecycle().updateIncomingArtifact(artifactId, [&](ArtifactDescriptor artifact) {
        return readyArtifact(artifact, *photo, std::nullopt);
    });
    co_await handOff(sessionId, artifactId, RecordKind::photo, *photo);
}

QCoro::Task<void> HostSessionCommands::startSessionRecording(QString sessionId, QString artifactId,
                                                             CaptureQuality quality, FavoriteDevice peer) {
    if (!peer.allowRecordVideo)
        throw ApiError(403, QStringLiteral("record-video-not-allowed"));
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    if (session->state.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, QStringLiteral("recording-already-active"));
    checkNewArtifactId(session->state, artifactId);
    checkCaptureQuality(*session, RecordKind::video, quality);
    const WebcamSessionNotifier::Dependencies& deps = engine_.dependencies();
    deps.transfers.reserveArtifactInLease(sessionId, artifactId);

    const std::shared_ptr<bool> alive = engine_.alive();
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // The end of the session waits for this start before it closes the camera.
    const CompleteOnExit started{runtime->recordingStart.emplace()};
    const Device controller = session->controller;
    try {
        checkRecordingTransition(WebcamRecordingState::idle, WebcamRecordingState::starting);
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
            SessionStateDocument next = document;
            next.artifacts.append(createdArtifact(artifactId, RecordKind::video, quality));
            next.recordingArtifactId = artifactId;
            next.recordingState = WebcamRecordingState::starting;
            return next;
        });
    } catch (...) {
        releaseReservation(sessionId, artifactId);
        throw;
    }
    const std::shared_ptr<ProfileTrace> trace = deps.networkLog.createTrace(
        QStringLiteral("Recording"), {{QStringLiteral("session"), sessionId},
                                      {QStringLiteral("artifact"), artifactId},
                                      {QStringLiteral("role"), QStringLiteral("capture")},
                                      {QStringLiteral("device"), controller.alias},
                                      {QStringLiteral("quality"), enumName(quality)}});
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CameraService> camera = runtime->camera;
        const CameraService::HandlePtr capture = runtime->capture();
        if (!camera || !capture)
            throw CaptureStateError("The capture handle is closed");
        const RecordingProfile started = co_await camera->startCaptureRecording(capture, quality);
        if (!*alive)
            throw ApiError(404, kSessionNotFound);
        trace->event(QStringLiteral("started"), {{QStringLiteral("recording"), started.profileRecordingId}});
        const Instant startedAt = Instant::nowUtc();
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
            checkRecordingTransition(document.recordingState, WebcamRecordingState::recording);
            SessionStateDocument next = document;
            next.recordingState = WebcamRecordingState::recording;
            next.recordingStartedAt = startedAt;
            next.recordingElapsedMs = 0;
            return next;
        });
        startRecordingClock(sessionId, runtime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Recording start failed"), errorText(failure));
    trace->finish(QStringLiteral("failed"), {{QStringLiteral("reason"), QStringLiteral("encoder-failed")}});
    releaseReservation(sessionId, artifactId);
    if (engine_.incoming(sessionId)) {
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
            SessionStateDocument next = idleRecording(document);
            for (ArtifactDescriptor& artifact : next.artifacts) {
                if (artifact.artifactId == artifactId)
                    artifact = failedArtifact(artifact, QStringLiteral("encoder-failed"), false);
            }
            return next;
        });
    }
    throw ApiError(422, QStringLiteral("encoder-failed"));
}

void HostSessionCommands::startRecordingClock(const QString& sessionId,
                                              const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    runtime->recordingTimer =
        startRuntimeTimer(engine_.dependencies().limits.recordingClock, true, [this, alive, sessionId] {
            if (*alive)
                onRecordingClock(sessionId);
        });
}

void HostSessionCommands::onRecordingClock(const QString& sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session) // the runtime and its clock went with the session
        return;
    const SessionStateDocument& document = session->state;
    if (document.recordingState != WebcamRecordingState::recording) {
        session->runtime->recordingTimer.reset();
        return;
    }
    if (!document.recordingStartedAt)
        return;
    const qint64 elapsedMs = recordingElapsedMs(*document.recordingStartedAt);
    const qint64 maxMs = engine_.dependencies().limits.maxRecordingMs;
    if (elapsedMs < maxMs) {
        SessionStateDocument next = document;
        next.recordingElapsedMs = elapsedMs;
        engine_.lifecycle().publishIncomingState(next, false, false);
        return;
    }
    session->runtime->recordingTimer.reset();
    const QString artifactId = document.recordingArtifactId.value_or(QString());
    [](HostSessionCommands* self, QString id, QString artifact) -> QCoro::Task<void> {
        try {
            co_await self->stopSessionRecording(id, artifact, QStringLiteral("recording-too-long"));
        } catch (...) {
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Stopping the recording at its length limit failed"),
                             errorText(std::current_exception()));
        }
    }(this, sessionId, artifactId);
}

QCoro::Task<void> HostSessionCommands::stopSessionRecording(QString sessionId, QString artifactId,
                                                            std::optional<QString> reason) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const SessionStateDocument& document = session->state;
    if (document.recordingArtifactId != artifactId)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    if (document.recordingState == WebcamRecordingState::stopping ||
        document.recordingState == WebcamRecordingState::encoderFinalizing)
        co_return;
    if (document.recordingState != WebcamRecordingState::recording)
        throw ApiError(409, QStringLiteral("recording-not-active"));

    const std::shared_ptr<bool> alive = engine_.alive();
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // The end of the session waits for this stop before it closes the camera.
    const CompleteOnExit stopped{runtime->recordingStop.emplace()};
    const Device controller = session->controller;
    runtime->recordingTimer.reset();
    engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& current) {
        checkRecordingTransition(current.recordingState, WebcamRecordingState::stopping);
        SessionStateDocument next = current;
        next.recordingState = WebcamRecordingState::stopping;
        for (ArtifactDescriptor& artifact : next.artifacts) {
            if (artifact.artifactId == artifactId)
                artifact.status = WebcamArtifactStatus::finalizing;
        }
        return next;
    });
    engine_.lifecycle().updateIncomingState([](const SessionStateDocument& current) {
        checkRecordingTransition(current.recordingState, WebcamRecordingState::encoderFinalizing);
        SessionStateDocument next = current;
        next.recordingState = WebcamRecordingState::encoderFinalizing;
        return next;
    });
    const std::shared_ptr<ProfileTrace> trace = engine_.dependencies().networkLog.createTrace(
        QStringLiteral("Recording"), {{QStringLiteral("session"), sessionId},
                                      {QStringLiteral("artifact"), artifactId},
                                      {QStringLiteral("role"), QStringLiteral("capture")},
                                      {QStringLiteral("device"), controller.alias}});

    std::optional<CaptureResult> video;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CameraService> camera = runtime->camera;
        const CameraService::HandlePtr capture = runtime->capture();
        if (!camera || !capture)
            throw CaptureStateError("The capture handle is closed");
        video = co_await camera->stopCaptureRecording(capture);
        if (!*alive || !engine_.incoming(sessionId))
            throw ApiError(404, kSessionNotFound);
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& current) {
            checkRecordingTransition(current.recordingState, WebcamRecordingState::idle);
            SessionStateDocument next = idleRecording(current);
            for (ArtifactDescriptor& artifact : next.artifacts) {
                if (artifact.artifactId == artifactId)
                    artifact = readyArtifact(artifact, *video, reason);
            }
            return next;
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    if (failure) {
        qCWarning(logWebcamSession).noquote()
            << withError(QStringLiteral("Recording stop failed"), errorText(failure));
        trace->finish(QStringLiteral("failed"),
                      {{QStringLiteral("reason"), QStringLiteral("finalization-failed")}});
        releaseReservation(sessionId, artifactId);
        if (engine_.incoming(sessionId)) {
            engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& current) {
                SessionStateDocument next = idleRecording(current);
                for (ArtifactDescriptor& artifact : next.artifacts) {
                    if (artifact.artifactId == artifactId)
                        artifact = failedArtifact(artifact, QStringLiteral("finalization-failed"), true);
                }
                return next;
            });
        }
        throw ApiError(422, QStringLiteral("finalization-failed"));
    }
    trace->finish(
        QStringLiteral("completed"),
        {{QStringLiteral("durationMs"), video->durationMs ? QVariant(*video->durationMs) : QVariant()},
         {QStringLiteral("sizeBytes"), video->sizeBytes},
         {QStringLiteral("reason"), reason ? QVariant(*reason) : QVariant()}});
    co_await handOff(sessionId, artifactId, RecordKind::video, *video);
}

QCoro::Task<void> HostSessionCommands::stopIncomingRecording() {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session || !session->state.recordingArtifactId ||
        session->state.recordingState != WebcamRecordingState::recording)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    co_await stopSessionRecording(session->sessionId, *session->state.recordingArtifactId);
}

QCoro::Task<void> HostSessionCommands::handOff(QString sessionId, QString artifactId, RecordKind kind,
                                               CaptureResult capture) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    const ArtifactDescriptor* listed = session ? session->state.artifact(artifactId) : nullptr;
    if (!listed) {
        releaseReservation(sessionId, artifactId);
        co_return;
    }
    CapturedArtifact artifact;
    artifact.artifactId = artifactId;
    artifact.pairId = session->outgoingPairId;
    artifact.capturedAt = listed->capturedAt.value_or(Instant::nowUtc());
    artifact.controller = session->controller;
    artifact.kind = kind;
    artifact.capture = std::move(capture);
    artifact.quality = listed->quality;
    artifact.sessionId = sessionId;
    artifact.webcamName = session->state.selectedCameraName;
    const std::shared_ptr<bool> alive = engine_.alive();
    std::exception_ptr failure;
    try {
        const ArtifactProgressCallback progress =
            [this, alive, sessionId, artifactId](ArtifactTransferStatus status, double fraction,
                                                 bool retryAvailable, const std::optional<QString>& code) {
                if (*alive)
                    onArtifactTransferProgress(sessionId, artifactId, status, fraction, retryAvailable, code);
            };
        co_await engine_.dependencies().transfers.handOffCapturedArtifact(std::move(artifact), progress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !*alive)
        co_return;
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Handing the capture to the transfer layer failed"), errorText(failure));
    releaseReservation(sessionId, artifactId);
    if (!engine_.incoming(sessionId))
        co_return;
    engine_.lifecycle().updateIncomingArtifact(artifactId, [](ArtifactDescriptor artifact) {
        return failedArtifact(artifact, QStringLiteral("artifact-not-ready"), true);
    });
}

void HostSessionCommands::onArtifactTransferProgress(const QString& sessionId, const QString& artifactId,
                                                     ArtifactTransferStatus status, double progress,
                                                     bool retryAvailable,
                                                     const std::optional<QString>& code) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    const ArtifactDescriptor* artifact = session ? session->state.artifact(artifactId) : nullptr;
    if (!artifact)
        return;
    const MappedTransfer mapped = mapTransferStatus(status, progress);
    if (artifact->status == mapped.status && artifact->transferPhase == mapped.phase &&
        artifact->retryAvailable == retryAvailable && artifact->stableErrorCode == code)
        return;
    engine_.lifecycle().updateIncomingArtifact(artifactId, [&](ArtifactDescriptor changed) {
        changed.status = mapped.status;
        changed.transferPhase = mapped.phase;
        changed.retryAvailable = retryAvailable;
        changed.stableErrorCode = code;
        return changed;
    });
}

void HostSessionCommands::releaseReservation(const QString& sessionId, const QString& artifactId) {
    // A capture that will never be sent gives its place in the lease back, so failures cannot use up
    // the session's room for captures.
    engine_.dependencies().transfers.releaseArtifactReservation(sessionId, artifactId);
}

void HostSessionCommands::attachCameraSwitch(const QString& sessionId,
                                             const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    const std::shared_ptr<bool> alive = engine_.alive();
    const std::weak_ptr<CapturePreviewRuntime> owner = runtime;
    SessionCameraRuntime& cameras = *runtime->cameras;
    cameras.clock = engine_.dependencies().clock;
    cameras.verifyReplacementPreview = [this, owner](CameraService::HandlePtr handle) -> QCoro::Task<void> {
        const std::shared_ptr<CapturePreviewRuntime> current = owner.lock();
        if (!current)
            throw ApiError(404, QStringLiteral("session-not-found"));
        return engine_.preview().verifyReplacementPreview(current, std::move(handle));
    };
    cameras.publishChange = [this, alive, sessionId](const CameraSwitchChange& change) {
        if (!*alive || !engine_.incoming(sessionId))
            return;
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
    lastSwitchAt_ = cameras.lastSwitchAt;
    if (engine_.incoming(sessionId))
        engine_.lifecycle().setIncomingCameras(cameras.descriptors);
    if (failure)
        std::rethrow_exception(failure);
}
