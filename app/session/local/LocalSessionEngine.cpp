/*
 * Runs a webcam session on this computer's own camera: it opens the camera, takes photos, records
 * video, switches cameras and closes the session again. The published state sits in the local slot
 * of the session engine and is changed by copy through updateLocal, while the camera, the open
 * capture, the trace and the timer sit in a runtime shared by the copies of that session. Commands
 * begin with requireReadyLocalSession, which yields a snapshot they can keep across waits. A
 * capture goes from a record, through the camera, to a stored copy, or its record is marked
 * failed. After a wait, an operation checks the alive flag before touching the engine and looks
 * the session up again by its id.
 */
#include "session/local/LocalSessionEngine.h"

#include "core/ConsoleLog.h"
#include "core/DeleteFileIfExists.h"
#include "core/DeviceType.h"
#include "core/wire/ApiError.h"
#include "core/wire/EnumNames.h"
#include "core/wire/WireIds.h"
#include "session/Loggers.h"
#include "session/capture/CaptureErrors.h"
#include "session/host/RecordingElapsed.h"
#include "session/host/WebcamSessionNotifier.h"

#include <algorithm>

namespace {

const QString kSessionNotFound = QStringLiteral("session-not-found");
const QString kSessionNotReady = QStringLiteral("session-not-ready");
const QString kWebcamBusy = QStringLiteral("webcam-busy");

// The engine went away while an operation waited: nothing of it may be touched any more.
void requireAlive(const std::shared_ptr<bool>& alive) {
    // The caller passes its own copy of the shared pointer, taken before the first wait, so the
    // flag can still be read once the engine that set it is destroyed.
    if (!*alive)
        throw ApiError(404, kSessionNotFound);
}

// The session ended while the capture was being recorded: its camera is closing.
void requireOpenRuntime(const LocalPreviewRuntime& runtime) {
    if (runtime.closed)
        throw ApiError(404, kSessionNotFound);
}

// An exception_ptr doesn't reveal its type, so the exception is thrown again here and sorted by
// the handler that catches it.
bool isCameraFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The code a failed capture leaves on its record and trace: a camera failure's own, an ApiError's, else
// the operation's.
QString failureCode(const std::exception_ptr& failure, const QString& otherwise) {
    // Camera failures are tested first because their code comes from the mapping to an ApiError.
    // For example, an ApiError with "session-not-found" keeps that code, while some other
    // exception during a recording start gives "encoder-failed", the caller's fallback.
    if (isCameraFailure(failure))
        return CameraService::apiErrorFromCameraFailure(failure).code();
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.code();
    } catch (...) {
        return otherwise;
    }
}

// A camera failure reaches the page as its ApiError; anything else as it is.
[[noreturn]] void rethrowMapped(const std::exception_ptr& failure) {
    if (isCameraFailure(failure))
        throw CameraService::apiErrorFromCameraFailure(failure);
    std::rethrow_exception(failure);
}

// Capture files are copied into the records, or useless once their record failed: they go either way.
void deleteCaptureFiles(const std::optional<CaptureResult>& capture) {
    // There is no capture when the camera call itself failed, so nothing was handed over that
    // needs deleting.
    if (!capture)
        return;
    // A file that can't be deleted is logged and no more: by now the outcome of the capture is
    // settled, and an exception from here would replace it.
    try {
        deleteFileIfExists(capture->path);
        if (capture->poster)
            deleteFileIfExists(capture->poster->path);
    } catch (const std::exception& error) {
        qCWarning(logWebcamSession).noquote() << withError(
            QStringLiteral("Deleting a local capture file failed"), QString::fromUtf8(error.what()));
    }
}

TraceFields startedFields(const QString& basis, const CaptureHandle& handle) {
    // The basis tells how the preview came about, and the size is that of the open capture: a
    // width of 1280 and a height of 720 give "1280x720".
    return {
        {QStringLiteral("basis"), basis},
        {QStringLiteral("size"), QStringLiteral("%1x%2").arg(handle.previewWidth).arg(handle.previewHeight)}};
}

} // namespace

LocalSessionEngine::LocalSessionEngine(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

// Nothing is awaited or cancelled here. Suspended operations hold their own pointer to this flag
// and find it false when they resume, which keeps them from using the destroyed object.
LocalSessionEngine::~LocalSessionEngine() {
    *alive_ = false;
}

// Does nothing when the session with this id is no longer in the slot. Operations that resume
// after a wait rely on this: they can publish without checking first, and can't write into a later
// session that has another id.
void LocalSessionEngine::updateLocal(const QString& sessionId,
                                     const std::function<void(LocalWebcamSession&)>& change) {
    const LocalWebcamSession* current = deps_.engine.local(sessionId);
    if (!current)
        return;
    // The change is made on a copy and published whole, so listeners get a complete new state.
    // Naming just the local slot in the change leaves the other slots as they are.
    LocalWebcamSession next = *current;
    change(next);
    deps_.engine.changeState({.local = next});
}

QCoro::Task<LocalWebcamSession> LocalSessionEngine::startLocalSession(int port) {
    const std::shared_ptr<bool> alive = alive_;
    // The conditions below are checked after this wait, not before it, because another session may
    // have taken a slot in the meantime.
    co_await deps_.records.recordsReady();
    requireAlive(alive);
    WebcamSessionNotifier& engine = deps_.engine;
    if (!isDesktopDevice(engine.dependencies().device.deviceType))
        throw ApiError(403, QStringLiteral("capture-device-required"));
    // Nothing is awaited between this check and the changeState that fills the slot, so on the one
    // UI thread two starts can't both pass it.
    if (engine.busy())
        throw ApiError(409, kWebcamBusy);

    LocalWebcamSession session;
    session.sessionId = newOpaqueId();
    session.port = port;
    session.mirror = deps_.settings().previewMirror;
    session.runtime = std::make_shared<LocalPreviewRuntime>();
    const QString sessionId = session.sessionId;
    const std::shared_ptr<LocalPreviewRuntime> runtime = session.runtime;
    runtime->camera = engine.newCameraService();
    runtime->trace =
        engine.dependencies().networkLog.createPreviewTrace(sessionId, QStringLiteral("local"), std::nullopt);
    // The slot is filled before the camera is opened. This makes the engine busy for other starts
    // and lets stopLocalSession find the session while it is still starting.
    engine.changeState({.local = session});
    engine.updateLiveKeepAwake();

    const std::shared_ptr<CameraService> camera = runtime->camera;
    std::exception_ptr failure;
    try {
        const QList<CameraDevice> cameras = co_await camera->listCameras();
        requireAlive(alive);
        if (cameras.isEmpty())
            throw ApiError(422, QStringLiteral("camera-unavailable"));
        const CameraDevice chosen =
            CameraService::chooseCamera(cameras, engine.dependencies().context.defaultWebcamId());
        const CameraService::HandlePtr capture = co_await openInto(runtime, chosen.id);
        requireAlive(alive);
        // openInto notices an end during the opening of the camera, but it waits once more for the
        // preview profile. A session that ended during that second wait is caught here, before its
        // slot is read again.
        if (!engine.local(sessionId))
            throw ApiError(404, kSessionNotFound);
        updateLocal(sessionId, [&](LocalWebcamSession& next) {
            next.cameras = cameras;
            next.selectedCameraId = chosen.id;
            next.selectedCameraName = chosen.label;
            next.capabilities = capture->capabilities;
            next.starting = false;
            next.stableErrorCode.reset();
        });
        runtime->trace->markPreviewStarted(startedFields(QStringLiteral("native-track"), *capture));
        // The camera is sender and context, so the connection goes when the camera does. The
        // camera may outlive this engine, hence the check of the captured flag before the handler
        // uses the engine.
        runtime->cameraEvents = QObject::connect(camera.get(), &CameraService::captureEvent, camera.get(),
                                                 [this, alive, sessionId](const CaptureEvent& event) {
                                                     if (*alive)
                                                         onCameraEvent(sessionId, event);
                                                 });
        // The slot can be dereferenced because it was checked above and nothing has been awaited
        // since.
        co_return *engine.local(sessionId);
    } catch (...) {
        // The failure is kept for later because C++ allows no co_await inside a catch block, and
        // the cleanup below has to wait. The other operations here do the same.
        failure = std::current_exception();
    }
    // With the engine gone, neither its slot nor its dependencies can be used for cleaning up, so
    // the failure goes on unmapped.
    if (!*alive)
        std::rethrow_exception(failure);
    const QString code = failureCode(failure, QStringLiteral("startup-failed"));
    qCWarning(logWebcamSession).noquote() << withError(
        QStringLiteral("Local webcam session could not start (") + code + u')', errorText(failure));
    // The trace receives the failure's code before closeLocalSession stops it with the general
    // "session-ended".
    runtime->trace->stopPreviewTrace(code, true);
    co_await closeLocalSession(sessionId);
    rethrowMapped(failure);
}

// Opens a camera for the runtime and stores the handle there. Both the start and the camera switch
// go through here. The parameters are taken by value because the coroutine needs them after its
// first wait, when the caller's originals may be gone.
QCoro::Task<CameraService::HandlePtr>
LocalSessionEngine::openInto(std::shared_ptr<LocalPreviewRuntime> runtime, QString cameraId) {
    const std::shared_ptr<CameraService> camera = runtime->camera;
    if (runtime->closed || !camera)
        throw ApiError(404, kSessionNotFound);
    // The setting is read before the first wait. After it the code uses just its own locals and
    // the runtime, so it needs no alive check.
    const bool high = deps_.settings().highQuality;
    const CameraService::HandlePtr capture = co_await camera->openCamera(cameraId);
    if (runtime->closed) {
        // The session ended while the camera opened: its teardown could not see this capture.
        co_await camera->closeCamera(capture);
        throw ApiError(404, kSessionNotFound);
    }
    // The handle is stored before the profile is set. If setting it fails, the camera is already
    // open, and switchLocalCamera finds it in the runtime and can close it.
    runtime->capture = capture;
    co_await camera->setDirectPreviewProfile(capture, high);
    co_return capture;
}

// Returns a copy, because a pointer into the slot would not survive the next change of state. The
// copy's plain fields can grow old during a wait, but its runtime is the shared one and shows
// later changes.
LocalWebcamSession LocalSessionEngine::requireReadyLocalSession() const {
    const LocalWebcamSession* session = deps_.engine.local();
    if (!session)
        throw ApiError(404, kSessionNotFound);
    // The capture is also missing while switchLocalCamera is between two cameras, so a photo asked
    // for at that moment is refused with 409 instead of using a closed handle.
    if (session->starting || !session->runtime->capture || !session->capabilities)
        throw ApiError(409, kSessionNotReady);
    return *session;
}

QCoro::Task<QString> LocalSessionEngine::takeLocalPhoto(CaptureQuality quality) {
    const LocalWebcamSession session = requireReadyLocalSession();
    // A quality the open camera doesn't offer and a recording in any state other than idle get the
    // same answer, and no record is created for either.
    if (!session.capabilities->photoQualities.contains(quality) ||
        session.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, kSessionNotReady);
    const std::shared_ptr<bool> alive = alive_;
    LocalCaptureRecords& records = deps_.records;
    const QString artifactId = newOpaqueId();
    const Instant capturedAt = Instant::nowUtc();
    const std::shared_ptr<CameraService> camera = session.runtime->camera;
    const CameraService::HandlePtr capture = session.runtime->capture;

    // The record is created before the camera is asked, so a capture that fails later has a record
    // to carry its error code.
    co_await records.createLocalRecord(artifactId, RecordKind::photo, quality, session.selectedCameraName);
    requireAlive(alive);
    co_await records.transitionLocalRecord(artifactId, RecordStatus::capturing, capturedAt, std::nullopt);
    requireAlive(alive);
    // The id joins the session before the picture exists, which lets setLocalViewedArtifact accept
    // it while the capture is still running.
    addArtifact(session.sessionId, artifactId);

    std::optional<CaptureResult> photo;
    std::exception_ptr failure;
    try {
        requireOpenRuntime(*session.runtime);
        // The marker covers just the camera call: reset ends it before the photo is stored, and
        // when the call throws, leaving the block ends it.
        std::optional<CaptureUnderWay> underWay(std::in_place, *session.runtime);
        const CaptureResult result = co_await camera->capturePhoto(capture, quality);
        underWay.reset();
        // Kept before the alive check, so that the files are deleted below even when that check
        // throws.
        photo = result;
        requireAlive(alive);
        // From here on the photo is stored whatever became of the session meanwhile.
        co_await records.transitionLocalRecord(artifactId, RecordStatus::finalizing, capturedAt, result);
        requireAlive(alive);
        co_await records.saveLocalCaptureCopy(artifactId, capturedAt, RecordKind::photo, result);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike. On success saveLocalCaptureCopy has finished by
    // now, so the source files are no longer needed.
    deleteCaptureFiles(photo);
    if (!failure)
        co_return artifactId;
    if (!*alive)
        std::rethrow_exception(failure);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Local photo failed"), errorText(failure));
    const QString code = failureCode(failure, QStringLiteral("capture-write-failed"));
    co_await records.failLocalRecord(artifactId, code);
    rethrowMapped(failure);
}

QCoro::Task<QString> LocalSessionEngine::startLocalRecording(CaptureQuality quality) {
    const LocalWebcamSession session = requireReadyLocalSession();
    if (!session.capabilities->videoQualities.contains(quality) ||
        session.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, kSessionNotReady);
    const std::shared_ptr<bool> alive = alive_;
    LocalCaptureRecords& records = deps_.records;
    const QString sessionId = session.sessionId;
    const QString artifactId = newOpaqueId();
    const Instant startedAt = Instant::nowUtc();
    const std::shared_ptr<LocalPreviewRuntime> runtime = session.runtime;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture;

    co_await records.createLocalRecord(artifactId, RecordKind::video, quality, session.selectedCameraName);
    requireAlive(alive);
    co_await records.transitionLocalRecord(artifactId, RecordStatus::recording, startedAt, std::nullopt);
    requireAlive(alive);
    const std::shared_ptr<ProfileTrace> trace = deps_.engine.dependencies().networkLog.createTrace(
        QStringLiteral("Recording"), {{QStringLiteral("session"), sessionId},
                                      {QStringLiteral("artifact"), artifactId},
                                      {QStringLiteral("role"), QStringLiteral("local")},
                                      {QStringLiteral("quality"), enumName(quality)}});

    std::exception_ptr failure;
    try {
        // The record calls above had to wait, and the session may have ended meanwhile; this stops
        // the camera from being asked to record for a closed runtime.
        requireOpenRuntime(*runtime);
        std::optional<CaptureUnderWay> underWay(std::in_place, *runtime);
        const RecordingProfile started = co_await camera->startCaptureRecording(capture, quality);
        underWay.reset();
        requireAlive(alive);
        trace->event(QStringLiteral("started"), {{QStringLiteral("recording"), started.profileRecordingId}});
        // A session that ended meanwhile took its camera, and the recording with it, away: the record
        // fails rather than staying "recording" for ever.
        if (!deps_.engine.local(sessionId) || runtime->closed)
            throw ApiError(404, kSessionNotFound);
        // Unlike a photo, a recording joins the session's artifacts only after the camera has
        // started, so a failed start leaves no id behind in the list.
        updateLocal(sessionId, [&](LocalWebcamSession& next) {
            if (!next.pendingArtifactIds.contains(artifactId))
                next.pendingArtifactIds.append(artifactId);
            next.recordingElapsedMs = 0;
            next.recordingStartedAt = startedAt;
            next.recordingArtifactId = artifactId;
            next.recordingState = WebcamRecordingState::recording;
        });
        // Started after the state has become recording, because onRecordingClock ignores a tick in
        // other states.
        startRecordingClock(sessionId, *runtime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return artifactId;
    if (!*alive)
        std::rethrow_exception(failure);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Local recording start failed"), errorText(failure));
    const QString code = failureCode(failure, QStringLiteral("encoder-failed"));
    trace->finish(QStringLiteral("failed"), {{QStringLiteral("reason"), code}});
    co_await records.failLocalRecord(artifactId, code);
    rethrowMapped(failure);
}

void LocalSessionEngine::startRecordingClock(const QString& sessionId, LocalPreviewRuntime& runtime) {
    // The timer belongs to the runtime, which other holders can keep beyond this engine, so its
    // callback checks the flag before using the engine.
    runtime.recordingTimer = startRuntimeTimer(deps_.recordingClock, true, [this, alive = alive_, sessionId] {
        if (*alive)
            onRecordingClock(sessionId);
    });
}

void LocalSessionEngine::onRecordingClock(const QString& sessionId) {
    const LocalWebcamSession* session = deps_.engine.local(sessionId);
    if (!session || session->recordingState != WebcamRecordingState::recording ||
        !session->recordingStartedAt)
        return;
    // The time is worked out from the start instant, not by counting ticks, so late ticks add no
    // error. With a limit of 60000, a tick at 59900 just publishes 59900, while one at 60250
    // publishes 60000 and goes on to stop the recording.
    const qint64 elapsed = std::min(recordingElapsedMs(*session->recordingStartedAt), deps_.maxRecordingMs);
    updateLocal(sessionId, [&](LocalWebcamSession& next) { next.recordingElapsedMs = elapsed; });
    if (elapsed < deps_.maxRecordingMs)
        return;
    // The lambda captures nothing and takes its values as parameters: parameters live in the
    // coroutine's frame, whereas captures would die with the lambda at the end of this statement.
    // Nobody awaits the task, so failures have to be caught and logged inside it.
    [](LocalSessionEngine* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        try {
            co_await self->stopLocalRecording();
        } catch (...) {
            if (*alive)
                qCWarning(logWebcamSession).noquote()
                    << withError(QStringLiteral("Stopping the local recording at its length limit failed"),
                                 errorText(std::current_exception()));
        }
    }(this, alive_);
}

QCoro::Task<void> LocalSessionEngine::stopLocalRecording() {
    const LocalWebcamSession session = requireReadyLocalSession();
    if (!session.recordingArtifactId || !session.recordingStartedAt ||
        session.recordingState != WebcamRecordingState::recording)
        throw ApiError(409, QStringLiteral("recording-not-active"));
    const std::shared_ptr<bool> alive = alive_;
    LocalCaptureRecords& records = deps_.records;
    const QString sessionId = session.sessionId;
    const QString artifactId = *session.recordingArtifactId;
    const Instant startedAt = *session.recordingStartedAt;
    const std::shared_ptr<LocalPreviewRuntime> runtime = session.runtime;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    const CameraService::HandlePtr capture = runtime->capture;

    // The timer goes and the state becomes stopping before the first wait. A tick can then no
    // longer begin a second stop, and another call to this method is refused with
    // "recording-not-active".
    runtime->recordingTimer.reset();
    updateLocal(sessionId,
                [](LocalWebcamSession& next) { next.recordingState = WebcamRecordingState::stopping; });
    const std::shared_ptr<ProfileTrace> trace = deps_.engine.dependencies().networkLog.createTrace(
        QStringLiteral("Recording"), {{QStringLiteral("session"), sessionId},
                                      {QStringLiteral("artifact"), artifactId},
                                      {QStringLiteral("role"), QStringLiteral("local")}});

    std::optional<CaptureResult> video;
    std::exception_ptr failure;
    try {
        std::optional<CaptureUnderWay> underWay(std::in_place, *runtime);
        const CaptureResult result = co_await camera->stopCaptureRecording(capture);
        underWay.reset();
        // Kept before the alive check, as with a photo, so the video's files are deleted whatever
        // happens next.
        video = result;
        requireAlive(alive);
        // The video is stored even when the session ended while it was finished: only the publishing
        // depends on the slot.
        updateLocal(sessionId, [](LocalWebcamSession& next) {
            next.recordingState = WebcamRecordingState::encoderFinalizing;
        });
        co_await records.transitionLocalRecord(artifactId, RecordStatus::finalizing, startedAt, result);
        requireAlive(alive);
        co_await records.saveLocalCaptureCopy(artifactId, startedAt, RecordKind::video, result);
        requireAlive(alive);
        // Reported as completed only once the copy is stored. A duration the camera did not give
        // becomes an empty value.
        trace->finish(
            QStringLiteral("completed"),
            {{QStringLiteral("durationMs"), result.durationMs ? QVariant(*result.durationMs) : QVariant()},
             {QStringLiteral("sizeBytes"), result.sizeBytes}});
    } catch (...) {
        failure = std::current_exception();
    }
    deleteCaptureFiles(video);
    // Without the engine, the result is still passed to the caller, but no state, log or record is
    // touched.
    if (!*alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        updateLocal(sessionId, [](LocalWebcamSession& next) {
            next.recordingState = WebcamRecordingState::idle;
            next.clearRecording();
        });
        co_return;
    }
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Local recording stop failed"), errorText(failure));
    const QString code = failureCode(failure, QStringLiteral("finalization-failed"));
    // The session returns to idle before the wait for the record, so it can be used again even if
    // that write is slow.
    resetLocalRecording(sessionId);
    trace->finish(QStringLiteral("failed"), {{QStringLiteral("reason"), code}});
    co_await records.failLocalRecord(artifactId, code);
    rethrowMapped(failure);
}

// Dropping the timer together with the recording fields keeps an old clock from ticking into a
// later recording.
void LocalSessionEngine::resetLocalRecording(const QString& sessionId) {
    const LocalWebcamSession* session = deps_.engine.local(sessionId);
    if (!session)
        return;
    session->runtime->recordingTimer.reset();
    updateLocal(sessionId, [](LocalWebcamSession& next) {
        next.recordingState = WebcamRecordingState::idle;
        next.clearRecording();
    });
}

QCoro::Task<void> LocalSessionEngine::setLocalHighQuality(bool high) {
    const LocalWebcamSession session = requireReadyLocalSession();
    if (session.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, kWebcamBusy);
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<CameraService> camera = session.runtime->camera;
    // This changes just the capture that is open now and stores no setting. A camera opened later
    // gets its profile from the settings, which openInto reads.
    co_await camera->setDirectPreviewProfile(session.runtime->capture, high);
    requireAlive(alive);
    updateLocal(session.sessionId, [](LocalWebcamSession& next) { next.stableErrorCode.reset(); });
}

QCoro::Task<void> LocalSessionEngine::switchLocalCamera(QString cameraId) {
    const LocalWebcamSession session = requireReadyLocalSession();
    if (session.recordingState != WebcamRecordingState::idle)
        throw ApiError(409, kWebcamBusy);
    const auto found = std::find_if(session.cameras.cbegin(), session.cameras.cend(),
                                    [&](const CameraDevice& camera) { return camera.id == cameraId; });
    // An id that is not in the session's list and the id of the current camera both end here
    // quietly, with the preview undisturbed.
    if (found == session.cameras.cend() || cameraId == session.selectedCameraId)
        co_return;
    const CameraDevice chosen = *found;
    const std::shared_ptr<bool> alive = alive_;
    const QString sessionId = session.sessionId;
    const std::shared_ptr<LocalPreviewRuntime> runtime = session.runtime;
    const std::shared_ptr<CameraService> camera = runtime->camera;
    runtime->trace->markPreviewInterrupted(QStringLiteral("camera-change"));
    // The old camera is closed before the new one opens. Taking the handle out of the runtime
    // first makes commands answer "session-not-ready" during the gap, and nobody can fetch the
    // handle from there to close it again.
    if (const CameraService::HandlePtr open = std::exchange(runtime->capture, nullptr))
        co_await camera->closeCamera(open);
    requireAlive(alive);

    std::exception_ptr failure;
    try {
        const CameraService::HandlePtr capture = co_await openInto(runtime, chosen.id);
        requireAlive(alive);
        runtime->trace->markPreviewStarted(startedFields(QStringLiteral("native-track"), *capture));
        // The new camera is published only after it has opened. If that fails, the slot still
        // names the old one.
        updateLocal(sessionId, [&](LocalWebcamSession& next) {
            next.selectedCameraId = chosen.id;
            next.selectedCameraName = chosen.label;
            next.capabilities = capture->capabilities;
            next.stableErrorCode.reset();
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!*alive)
        std::rethrow_exception(failure);
    qCWarning(logWebcamSession).noquote()
        << withError(QStringLiteral("Local webcam switch failed"), errorText(failure));
    // A handle is here when the camera opened but a later step, such as setting its profile,
    // failed. When the opening itself failed there is nothing to close. An error in closing is
    // only logged, so the old camera still gets its chance.
    if (const CameraService::HandlePtr opened = std::exchange(runtime->capture, nullptr)) {
        try {
            co_await camera->closeCamera(opened);
        } catch (...) {
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Closing the failed local camera failed"),
                             errorText(std::current_exception()));
        }
    }
    // A session that ended meanwhile must not have a camera opened for it again. Even when the old
    // camera comes back, the caller gets the error, since the switch it asked for did not happen.
    if (*alive && !runtime->closed)
        co_await restoreCamera(sessionId, runtime, session);
    rethrowMapped(failure);
}

// Reopens the camera named by the snapshot taken before the switch. Failures end here in the log,
// so the caller can go on to report why the switch itself failed.
QCoro::Task<void> LocalSessionEngine::restoreCamera(QString sessionId,
                                                    std::shared_ptr<LocalPreviewRuntime> runtime,
                                                    LocalWebcamSession previous) {
    if (!previous.selectedCameraId)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    try {
        const CameraService::HandlePtr capture = co_await openInto(runtime, *previous.selectedCameraId);
        requireAlive(alive);
        runtime->trace->markPreviewStarted(startedFields(QStringLiteral("native-track-restored"), *capture));
        updateLocal(sessionId, [&](LocalWebcamSession& next) {
            next.selectedCameraId = previous.selectedCameraId;
            next.selectedCameraName = previous.selectedCameraName;
            next.capabilities = previous.capabilities ? previous.capabilities : capture->capabilities;
        });
    } catch (...) {
        // The session stays without a camera; its commands answer "session-not-ready" until the page
        // starts it again.
        if (*alive)
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("Restoring the previous local camera failed"),
                             errorText(std::current_exception()));
    }
}

void LocalSessionEngine::onCameraEvent(const QString& sessionId, const CaptureEvent& event) {
    const LocalWebcamSession* session = deps_.engine.local(sessionId);
    // Events other than errors change nothing here, and neither does an error that arrives after
    // its session has left the slot.
    if (!session || event.type != WebcamCaptureEventType::error)
        return;
    const QString code = event.code.isEmpty() ? QStringLiteral("camera-unavailable") : event.code;
    session->runtime->trace->markPreviewInterrupted(code);
    // The session keeps its slot and its runtime; the page just sees the code. An event with an
    // empty code is published as "camera-unavailable".
    updateLocal(sessionId, [&](LocalWebcamSession& next) {
        next.stableErrorCode = code;
        next.starting = false;
    });
}

void LocalSessionEngine::setLocalPreviewMirror(bool mirror) {
    const LocalWebcamSession* session = deps_.engine.local();
    // An unchanged value is not published, which spares listeners a needless update. The setting
    // itself is not written here; a new session takes its mirror value from the settings.
    if (!session || session->mirror == mirror)
        return;
    updateLocal(session->sessionId, [mirror](LocalWebcamSession& next) { next.mirror = mirror; });
}

void LocalSessionEngine::setLocalViewedArtifact(const std::optional<QString>& artifactId) {
    const LocalWebcamSession* session = deps_.engine.local();
    if (!session)
        return;
    // Only artifacts of this session can be viewed. Passing no id skips the check and clears the
    // view.
    if (artifactId && !session->pendingArtifactIds.contains(*artifactId))
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    updateLocal(session->sessionId, [&](LocalWebcamSession& next) { next.viewedArtifactId = artifactId; });
}

void LocalSessionEngine::addLocalSessionArtifact(const QString& artifactId) {
    if (const LocalWebcamSession* session = deps_.engine.local())
        addArtifact(session->sessionId, artifactId);
}

void LocalSessionEngine::addArtifact(const QString& sessionId, const QString& artifactId) {
    const LocalWebcamSession* session = deps_.engine.local(sessionId);
    // An id already in the list is not added again, so reporting the same artifact twice has no
    // effect.
    if (!session || session->pendingArtifactIds.contains(artifactId))
        return;
    updateLocal(sessionId, [&](LocalWebcamSession& next) { next.pendingArtifactIds.append(artifactId); });
}

QCoro::Task<void> LocalSessionEngine::stopLocalSession() {
    const LocalWebcamSession* session = deps_.engine.local();
    if (!session)
        co_return;
    // The id is copied because the pointer into the slot is no longer valid once
    // stopLocalRecording changes the state.
    const QString sessionId = session->sessionId;
    const std::shared_ptr<bool> alive = alive_;
    // A running recording is finished first, while the session still has its camera, so that the
    // video is stored. If this fails, the failure is logged and the session is closed all the
    // same.
    if (session->recordingState == WebcamRecordingState::recording) {
        try {
            co_await stopLocalRecording();
        } catch (...) {
            if (*alive)
                qCWarning(logWebcamSession).noquote()
                    << withError(QStringLiteral("Stopping the local recording at the end failed"),
                                 errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    // The session may have been closed during the wait above. Looking it up by id makes this call
    // do nothing then, instead of closing a newer session.
    co_await closeLocalSession(sessionId);
}

QCoro::Task<void> LocalSessionEngine::closeLocalSession(QString sessionId) {
    WebcamSessionNotifier& engine = deps_.engine;
    const LocalWebcamSession* session = engine.local(sessionId);
    if (!session)
        co_return;
    // Held here because clearing the slot drops the session's own reference, and the teardown
    // still needs the runtime.
    const std::shared_ptr<LocalPreviewRuntime> runtime = session->runtime;
    // The slot is cleared before the first wait, so a second close finds no session and returns,
    // and new commands get "session-not-found" while the camera is closing.
    engine.changeState({.clearLocal = true});
    // Must follow the clearing, since the computer is kept awake according to whether a slot is
    // occupied.
    engine.updateLiveKeepAwake();
    co_await teardownLocalRuntime(runtime);
    // After the wait only the runtime is used, which this coroutine holds itself, so no alive
    // check is needed.
    runtime->trace->stopPreviewTrace(QStringLiteral("session-ended"));
}
