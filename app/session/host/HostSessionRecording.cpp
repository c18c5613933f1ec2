/*
 * Records video from the host session's open camera while moving the session document from idle
 * through starting, recording, stopping and encoderFinalizing back to idle. A start reserves the
 * artifact in the transfer lease before it waits for the camera; a stop waits for the finished
 * video and passes it to the hand-off. Between the two, a timer kept on the session's runtime
 * updates the elapsed time and stops the recording at its length limit. Engine and session can
 * both disappear during a wait, so start and stop copy what they need beforehand and test the
 * shared alive flag before touching the engine again.
 */
#include "session/host/HostSessionRecording.h"

#include "core/ConsoleLog.h"
#include "core/wire/ApiError.h"
#include "session/Loggers.h"
#include "session/capture/CaptureErrors.h"
#include "session/host/HostArtifacts.h"
#include "session/host/RecordingElapsed.h"
#include "session/host/WebcamSessionNotifier.h"
#include "session/model/SessionTransitions.h"

namespace {

const QString kSessionNotFound = QStringLiteral("session-not-found");

// Both the successful stop and the failure path build on this, so the document leaves a recording
// the same way whatever its outcome.
SessionStateDocument idleRecording(const SessionStateDocument& document) {
    SessionStateDocument next = document.withoutRecording();
    next.recordingState = WebcamRecordingState::idle;
    return next;
}

// The session's camera service and its open capture, held while the recording waits on them.
struct OpenCapture {
    std::shared_ptr<CameraService> camera;
    CameraService::HandlePtr capture;
};

// Throws when either part is missing. Start and stop call it inside their try blocks, so a closed
// camera takes the same failure path as an encoder error.
OpenCapture openCapture(const CapturePreviewRuntime& runtime) {
    OpenCapture open{runtime.camera, runtime.capture()};
    if (!open.camera || !open.capture)
        throw CaptureStateError("The capture handle is closed");
    return open;
}

// Marks its completion when the operation it guards ends, however it ends.
struct CompleteOnExit {
    Completion completion;
    ~CompleteOnExit() { completion.complete(); }
};

} // namespace

HostSessionRecording::HostSessionRecording(WebcamSessionNotifier& engine)
    : engine_(engine) {}

// The checks run from the permission to the capture quality before anything is changed, so a
// refusal there leaves no reservation and no document change to undo.
QCoro::Task<void> HostSessionRecording::startSessionRecording(QString sessionId, QString artifactId,
                                                              CaptureQuality quality, FavoriteDevice peer) {
    if (!peer.allowRecordVideo)
        throw ApiError(403, QStringLiteral("record-video-not-allowed"));
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    // Any state but idle refuses the start, so a recording that is still starting or finalizing
    // also blocks a new one.
    if (session->state.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, QStringLiteral("recording-already-active"));
    checkNewArtifactId(session->state, artifactId);
    checkCaptureQuality(*session, RecordKind::video, quality);
    // From here on the reservation has to be given back on failure: the catch around markStarting
    // does so directly, later errors do so through failRecording.
    engine_.dependencies().transfers.reserveArtifactInLease(sessionId, artifactId);

    // The flag is held by shared pointer, so it can still be read after the wait even if the
    // engine, and this object's use of it, has ended.
    const std::shared_ptr<bool> alive = engine_.alive();
    const std::shared_ptr<CapturePreviewRuntime> runtime = session->runtime;
    // The end of the session waits for this start before it closes the camera.
    const CompleteOnExit started{runtime->recordingStart.emplace()};
    const Device controller = session->controller;
    try {
        markStarting(artifactId, quality);
    } catch (...) {
        engine_.handOff().releaseReservation(sessionId, artifactId);
        throw;
    }
    const std::shared_ptr<ProfileTrace> trace =
        createTrace(sessionId, artifactId, controller, {{QStringLiteral("quality"), enumName(quality)}});
    // The error is kept rather than handled in the catch, because the alive flag must be tested
    // before failRecording uses the engine. The 404 thrown inside the try is caught too, and the
    // test after it throws 404 again.
    std::exception_ptr failure;
    try {
        const OpenCapture open = openCapture(*runtime);
        const RecordingProfile recording = co_await open.camera->startCaptureRecording(open.capture, quality);
        if (!*alive)
            throw ApiError(404, kSessionNotFound);
        trace->event(QStringLiteral("started"),
                     {{QStringLiteral("recording"), recording.profileRecordingId}});
        // If the session ended during the wait, the update inside throws. With the engine still
        // alive that error reaches failRecording, so the caller gets 422 "encoder-failed" and the
        // reservation is released.
        markRecording(sessionId, runtime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    failRecording(sessionId, artifactId, *trace, failure,
                  {QStringLiteral("Recording start failed"), QStringLiteral("encoder-failed"), false});
}

// Only the artifact being recorded can be stopped; another id, or no active recording, gives 409.
// The optional reason goes into the ready artifact and the trace.
QCoro::Task<void> HostSessionRecording::stopSessionRecording(QString sessionId, QString artifactId,
                                                             std::optional<QString> reason) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session)
        throw ApiError(404, kSessionNotFound);
    const SessionStateDocument& document = session->state;
    if (document.recordingArtifactId != artifactId)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    // A repeated stop succeeds at once without waiting for the first one to finish. A recording
    // that is still starting falls through to the 409 below.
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
    // The clock stops before the state changes, so no tick lands in the middle of finalizing.
    runtime->recordingTimer.reset();
    markFinalizing(artifactId);
    const std::shared_ptr<ProfileTrace> trace = createTrace(sessionId, artifactId, controller);

    std::optional<CaptureResult> video;
    std::exception_ptr failure;
    try {
        const OpenCapture open = openCapture(*runtime);
        video = co_await open.camera->stopCaptureRecording(open.capture);
        // The video arrived but its session may be gone. With the engine alive, this 404 is caught
        // and becomes failRecording's 422 "finalization-failed"; only a dead engine lets a 404
        // reach the caller.
        if (!*alive || !engine_.incoming(sessionId))
            throw ApiError(404, kSessionNotFound);
        markStopped(artifactId, *video, reason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
    // failRecording always throws, so below this point the video is present and can be
    // dereferenced.
    if (failure)
        failRecording(sessionId, artifactId, *trace, failure,
                      {QStringLiteral("Recording stop failed"), QStringLiteral("finalization-failed"), true});
    trace->finish(
        QStringLiteral("completed"),
        {{QStringLiteral("durationMs"), video->durationMs ? QVariant(*video->durationMs) : QVariant()},
         {QStringLiteral("sizeBytes"), video->sizeBytes},
         {QStringLiteral("reason"), reason ? QVariant(*reason) : QVariant()}});
    // The document is already idle here, so the hand-off does not hold up the recording state. The
    // stop's completion, however, is marked only when this coroutine exits, so whoever waits for
    // it also waits for the hand-off.
    co_await engine_.handOff().handOff(sessionId, artifactId, RecordKind::video, *video);
}

// Stops whatever is being recorded, without the caller knowing its ids. Both ids are passed by
// value into the coroutine, so they outlast changes to the session during the wait.
QCoro::Task<void> HostSessionRecording::stopIncomingRecording() {
    const IncomingWebcamSession* session = engine_.incoming();
    if (!session || !session->state.recordingArtifactId ||
        session->state.recordingState != WebcamRecordingState::recording)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    co_await stopSessionRecording(session->sessionId, *session->state.recordingArtifactId);
}

std::shared_ptr<ProfileTrace> HostSessionRecording::createTrace(const QString& sessionId,
                                                                const QString& artifactId,
                                                                const Device& controller,
                                                                TraceFields fields) const {
    // Prepending in reverse gives the order session, artifact, role, device, followed by the
    // caller's own fields, such as the quality of a start.
    fields.prepend({QStringLiteral("device"), controller.alias});
    fields.prepend({QStringLiteral("role"), QStringLiteral("capture")});
    fields.prepend({QStringLiteral("artifact"), artifactId});
    fields.prepend({QStringLiteral("session"), sessionId});
    return engine_.dependencies().networkLog.createTrace(QStringLiteral("Recording"), fields);
}

// The transition is checked from a fixed idle state: the caller has just tested the document for
// idle, and nothing suspends between that test and this update.
void HostSessionRecording::markStarting(const QString& artifactId, CaptureQuality quality) {
    checkRecordingTransition(WebcamRecordingState::idle, WebcamRecordingState::starting);
    engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
        SessionStateDocument next = document;
        next.artifacts.append(createdArtifact(artifactId, RecordKind::video, quality));
        next.recordingArtifactId = artifactId;
        next.recordingState = WebcamRecordingState::starting;
        return next;
    });
}

void HostSessionRecording::markRecording(const QString& sessionId,
                                         const std::shared_ptr<CapturePreviewRuntime>& runtime) {
    // Taken after the camera reported its start, so the time the encoder needed to start does not
    // count towards the length limit.
    const Instant startedAt = Instant::nowUtc();
    engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& document) {
        checkRecordingTransition(document.recordingState, WebcamRecordingState::recording);
        SessionStateDocument next = document;
        next.recordingState = WebcamRecordingState::recording;
        next.recordingStartedAt = startedAt;
        next.recordingElapsedMs = 0;
        return next;
    });
    const std::shared_ptr<bool> alive = engine_.alive();
    // The callback tests the flag before it uses this object, because the runtime that holds the
    // timer is shared and may outlive the engine.
    runtime->recordingTimer =
        startRuntimeTimer(engine_.dependencies().limits.recordingClock, true, [this, alive, sessionId] {
            if (*alive)
                onRecordingClock(sessionId);
        });
}

// Makes two updates, and so two revisions, to pass through stopping before encoderFinalizing. The
// artifact is marked as finalizing in the first one.
void HostSessionRecording::markFinalizing(const QString& artifactId) {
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
}

// The artifact is found by the id passed in, not by the document's active recording, which
// idleRecording has already cleared. Other artifacts stay as they are.
void HostSessionRecording::markStopped(const QString& artifactId, const CaptureResult& video,
                                       const std::optional<QString>& reason) {
    engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& current) {
        checkRecordingTransition(current.recordingState, WebcamRecordingState::idle);
        SessionStateDocument next = idleRecording(current);
        for (ArtifactDescriptor& artifact : next.artifacts) {
            if (artifact.artifactId == artifactId)
                artifact = readyArtifact(artifact, video, reason);
        }
        return next;
    });
}

// Ends every failed start or stop and never returns normally. The underlying error goes only to
// the log, while the trace, the artifact and the 422 carry the stable code.
void HostSessionRecording::failRecording(const QString& sessionId, const QString& artifactId,
                                         ProfileTrace& trace, const std::exception_ptr& error,
                                         const Failure& failure) {
    qCWarning(logWebcamSession).noquote() << withError(failure.what, errorText(error));
    trace.finish(QStringLiteral("failed"), {{QStringLiteral("reason"), failure.code}});
    // Released before the session is looked up, so the reservation is given back even when the
    // session has already ended.
    engine_.handOff().releaseReservation(sessionId, artifactId);
    if (engine_.incoming(sessionId)) {
        engine_.lifecycle().updateIncomingState([&](const SessionStateDocument& current) {
            SessionStateDocument next = idleRecording(current);
            for (ArtifactDescriptor& artifact : next.artifacts) {
                if (artifact.artifactId == artifactId)
                    artifact = failedArtifact(artifact, failure.code, failure.transferFailed);
            }
            return next;
        });
    }
    throw ApiError(422, failure.code);
}

void HostSessionRecording::onRecordingClock(const QString& sessionId) {
    const IncomingWebcamSession* session = engine_.incoming(sessionId);
    if (!session) // the runtime and its clock went with the session
        return;
    const SessionStateDocument& document = session->state;
    if (document.recordingState != WebcamRecordingState::recording) {
        session->runtime->recordingTimer.reset();
        return;
    }
    // Without a start time there is nothing to measure; the tick is skipped and the clock keeps
    // running.
    if (!document.recordingStartedAt)
        return;
    const qint64 elapsedMs = recordingElapsedMs(*document.recordingStartedAt);
    const qint64 maxMs = engine_.dependencies().limits.maxRecordingMs;
    // With the default limit of 1800000 ms, a tick at 1799400 stores the elapsed time, while one
    // at exactly 1800000 or later goes on to stop the recording.
    if (elapsedMs < maxMs) {
        SessionStateDocument next = document;
        next.recordingElapsedMs = elapsedMs;
        // The revision is unchanged, so the check for a newer one is turned off. Nothing is pushed
        // either, which spares the controller a request on every tick.
        engine_.lifecycle().publishIncomingState(next, false, false);
        return;
    }
    // Reset before the stop begins, so that a further tick cannot start a second one.
    session->runtime->recordingTimer.reset();
    const QString artifactId = document.recordingArtifactId.value_or(QString());
    // The lambda captures nothing because captures would die with the temporary closure at the
    // first suspension, whereas parameters are copied into the coroutine frame. Nobody awaits the
    // task, so errors must be caught and logged inside it.
    [](HostSessionRecording* self, QString id, QString artifact) -> QCoro::Task<void> {
        try {
            co_await self->stopSessionRecording(id, artifact, QStringLiteral("recording-too-long"));
        } catch (...) {
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Stopping the recording at its length limit failed"),
                             errorText(std::current_exception()));
        }
    }(this, sessionId, artifactId);
}
