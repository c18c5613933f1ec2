/*
 * Serves capture calls by looking up an attachment by its handle and working on that attachment's
 * camera track. Photos and posters take the track's latest frame and encode it on the worker pool,
 * while a recording is a branch that the attachment owns from its start until it is stopped,
 * released or found to receive no frame. Other calls can run while one is suspended, so code after
 * a co_await must not rely on references into `attachments_` taken before it. Failures inside the
 * media code are logged and rethrown as CaptureEngineError.
 */
#include "session/capture/GStreamerCaptureEngine.h"

#include "core/ConsoleLog.h"
#include "core/async/WorkerTask.h"
#include "session/Loggers.h"
#include "session/capture/CaptureEngineError.h"
#include "session/capture/CaptureFiles.h"
#include "session/media/CaptureSizes.h"
#include "session/media/MediaDevices.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QUuid>
#include <stdexcept>

namespace {

using Reason = CaptureEngineError::Reason;

// Recordings get this long to drain their encoder and close the file.
constexpr int kFinishLimitMs = 40000;
// A recording's first frame must reach the encoder within this time (well inside the caller's 20 s).
constexpr int kFirstFrameLimitMs = 10000;
// Posters are small previews of a recording.
constexpr int kPosterBox = 640;

// Being [[noreturn]], it can end a coroutine's catch block without a co_return after it.
[[noreturn]] void captureFailed(const QString& message) {
    qCWarning(logCaptureEngine).noquote() << message;
    throw CaptureEngineError(Reason::captureFailed, message);
}

// A call that resumes after the engine is gone goes no further.
void requireEngine(const QPointer<GStreamerCaptureEngine>& engine) {
    if (!engine)
        throw CaptureEngineError(Reason::engineGone, QStringLiteral("The capture engine is gone"));
}

} // namespace

GStreamerCaptureEngine::GStreamerCaptureEngine(QObject* parent)
    : CaptureEngine(parent) {
    // Photos and hashing may overlap, but never more than the machine can carry.
    workers_.setMaxThreadCount(2);
}

GStreamerCaptureEngine::~GStreamerCaptureEngine() {
    // Dropping the attachments destroys their recordings, whose destructors detach them from the
    // camera and remove partial files. Only then does the destructor wait for the photo and
    // hashing jobs still in the pool.
    attachments_.clear();
    workers_.waitForDone();
}

// The reference holds only until the entry is erased, which `release` may do whenever the caller
// is suspended.
GStreamerCaptureEngine::Attachment& GStreamerCaptureEngine::attachment(const QString& handle) {
    auto found = attachments_.find(handle);
    if (found == attachments_.end())
        throw CaptureEngineError(Reason::unknownHandle, QStringLiteral("Unknown capture handle"));
    return found->second;
}

std::shared_ptr<CameraTrack> GStreamerCaptureEngine::liveTrack(const QString& trackId) {
    auto track = MediaDevices::findTrack(trackId);
    if (!track)
        throw CaptureEngineError(Reason::trackNotLive, QStringLiteral("The camera track is not live"));
    return track;
}

QCoro::Task<QString> GStreamerCaptureEngine::attach(QString trackId) {
    auto track = liveTrack(trackId);
    const QString handle = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Each call makes a new entry, even for a track that is attached already, so two handles on
    // one camera can each have a recording of their own.
    attachments_[handle] = Attachment{std::move(track), nullptr, {}};
    qCDebug(logCaptureEngine).noquote() << "Attached" << handle;
    co_return handle;
}

QCoro::Task<bool> GStreamerCaptureEngine::isReady(QString handle) {
    const auto& track = attachment(handle).track;
    // A track that has ended gives false here, while an unknown handle throws.
    co_return track->live() && track->lastFrame() != nullptr;
}

QCoro::Task<CaptureProfile> GStreamerCaptureEngine::profile(QString handle) {
    const auto& track = attachment(handle).track;
    co_return CaptureProfile{track->width(), track->height(), track->framesReceived()};
}

QCoro::Task<void> GStreamerCaptureEngine::setPreviewProfile(QString trackId, PreviewProfile profile) {
    auto track = liveTrack(trackId);
    // Without a requested rate the current one is passed back in, so only the box changes.
    track->setPreviewProfile(profile.maxWidth, profile.maxHeight,
                             profile.maxFps.value_or(track->previewFps()));
    co_return;
}

QCoro::Task<CaptureResult> GStreamerCaptureEngine::photo(QString handle, PhotoRequest request) {
    // The job keeps its own reference to this frame, so the photo shows the moment of the call
    // even if newer frames arrive during encoding.
    SampleRef frame = attachment(handle).track->lastFrame();
    if (!frame)
        captureFailed(QStringLiteral("No camera frame is available for the photo"));
    try {
        // Named future: a lambda temporary inside a co_await expression is destroyed twice by GCC 12.
        auto encoding = runInWorker(&workers_, [frame, request] {
            return CaptureFiles::writeJpeg(frame, request.path, request.maxWidth, request.maxHeight,
                                           request.jpegQuality);
        });
        co_return co_await encoding;
    } catch (const std::exception& error) {
        captureFailed(withError(QStringLiteral("Photo failed"), QString::fromUtf8(error.what())));
    }
}

QCoro::Task<RecordingProfile> GStreamerCaptureEngine::startRecording(QString handle,
                                                                     RecordingRequest request) {
    Attachment& target = attachment(handle);
    if (target.recording)
        throw CaptureEngineError(Reason::recordingActive, QStringLiteral("A recording is running"));
    const std::shared_ptr<CameraTrack> track = target.track;
    const QSize size =
        CaptureSizes::fitVideoSize(track->width(), track->height(), request.maxWidth, request.maxHeight);
    // The lower of the requested and the camera's rate is used, and the branch then clamps it to 1
    // to 30. A request for 60 on a 25 fps camera records at 25; on a 60 fps camera it records at
    // 30.
    auto recording = std::make_unique<RecordingBranch>(track, request.path, size.width(), size.height(),
                                                       std::min(request.fps, track->fps()), request.bitrate);
    try {
        recording->start();
    } catch (const std::exception& error) {
        captureFailed(
            withError(QStringLiteral("Recording failed to start"), QString::fromUtf8(error.what())));
    }
    // The recording is stored before the wait below, so a second start in the meantime fails with
    // recordingActive, and `release` finds a recording to drop.
    target.recording = std::move(recording);
    RecordingBranch* started = target.recording.get();
    QPointer<GStreamerCaptureEngine> self(this);
    const bool running = co_await started->waitForFirstFrame(kFirstFrameLimitMs);
    requireEngine(self);
    // `release` or `stopRecording` may have run during the wait, so `target` may no longer exist.
    // The entry is looked up again and must still hold the recording started here.
    auto found = attachments_.find(handle);
    if (found == attachments_.end() || found->second.recording.get() != started)
        throw CaptureEngineError(Reason::recordingInactive, QStringLiteral("The recording was dropped"));
    if (!running) {
        // Taking the recording out of the attachment before the await lets a new recording start
        // while this one is being dropped.
        std::unique_ptr<RecordingBranch> failed = std::move(found->second.recording);
        co_await failed->abandon();
        captureFailed(QStringLiteral("The recording received no frame"));
    }
    found->second.recordingId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The rate comes from the branch rather than the request, since it may have been lowered
    // twice.
    co_return RecordingProfile{found->second.recordingId, size.width(), size.height(), started->fps(),
                               request.bitrate};
}

QCoro::Task<CaptureResult> GStreamerCaptureEngine::stopRecording(QString handle, PosterRequest poster) {
    Attachment& target = attachment(handle);
    if (!target.recording)
        throw CaptureEngineError(Reason::recordingInactive, QStringLiteral("No recording is running"));
    // From here this call owns the recording: the attachment counts as idle, a second stop fails
    // with recordingInactive, and a `release` during the drain does not destroy the branch. The
    // track is held for the same reason, as the poster needs it afterwards.
    std::shared_ptr<RecordingBranch> recording = std::move(target.recording);
    std::shared_ptr<CameraTrack> track = target.track;
    target.recordingId.clear();
    QPointer<GStreamerCaptureEngine> self(this);
    try {
        const RecordingBranch::Stats stats = co_await recording->finish(kFinishLimitMs);
        requireEngine(self);
        // The poster shows the camera as it is after the drain, not the last recorded frame.
        SampleRef frame = track->lastFrame();
        if (!frame)
            throw std::runtime_error("No camera frame is available for the poster");
        const QString path = recording->path();
        // The job captures copies and no `this`, so it does not depend on the engine. If the
        // poster fails, the whole stop fails, although the MP4 is already in place.
        auto describing = runInWorker(&workers_, [frame, path, poster] {
            CaptureResult video = CaptureFiles::describeFile(path);
            video.poster = std::make_shared<const CaptureResult>(
                CaptureFiles::writeJpeg(frame, poster.path, kPosterBox, kPosterBox, poster.quality));
            return video;
        });
        CaptureResult video = co_await describing;
        // `describeFile` reports no picture size or duration, so they are filled in from the
        // branch and its frame timestamps.
        video.width = recording->width();
        video.height = recording->height();
        video.durationMs = stats.durationMs;
        co_return video;
    } catch (const CaptureEngineError&) {
        // CaptureEngineError is itself a std::exception; without this clause the next one would
        // turn engineGone into captureFailed.
        throw;
    } catch (const std::exception& error) {
        captureFailed(
            withError(QStringLiteral("Recording failed to finish"), QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> GStreamerCaptureEngine::release(QString handle) {
    auto found = attachments_.find(handle);
    if (found == attachments_.end())
        co_return;
    // The recording is moved out and the entry erased before the await, so the handle is unknown
    // to other calls at once and no iterator is used after suspension.
    std::unique_ptr<RecordingBranch> recording = std::move(found->second.recording);
    attachments_.erase(found);
    if (recording)
        co_await recording->abandon();
}
