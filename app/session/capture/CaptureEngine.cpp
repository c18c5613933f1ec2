/*
 * Answers capture calls that arrive as a method name and a CBOR map. call picks the handler;
 * attach binds a live track to a new handle, and photo, recording and detach find the attachment
 * by that handle, while preview changes go by track id. A recording lives in its attachment until
 * stopRecording or detach moves it out. JPEG and file work runs in a small thread pool. Handlers
 * suspend, so another call may change attachments_ before they continue.
 */
#include "session/capture/CaptureEngine.h"

#include "channel/MethodChannel.h"
#include "core/ConsoleLog.h"
#include "core/async/WorkerTask.h"
#include "session/Loggers.h"
#include "session/capture/CaptureFiles.h"
#include "session/capture/CaptureMethods.h"
#include "session/media/CaptureSizes.h"
#include "session/media/MediaDevices.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QUuid>
#include <stdexcept>

namespace {

// Recordings get this long to drain their encoder and close the file.
constexpr int kFinishLimitMs = 40000;
// A recording's first frame must reach the encoder within this time (well inside the caller's 20 s).
constexpr int kFirstFrameLimitMs = 10000;
// Posters are small previews of a recording.
constexpr int kPosterBox = 640;

[[noreturn]] void invalidArguments(const QString& what) {
    throw PlatformException(QStringLiteral("invalid-arguments"), what);
}

// A missing key yields an undefined value, which is no string, so it fails just like an empty
// text.
QString text(const QCborMap& arguments, const QString& key) {
    const QCborValue value = arguments.value(key);
    if (!value.isString() || value.toString().isEmpty())
        invalidArguments(QStringLiteral("\"%1\" must be a non-empty text").arg(key));
    return value.toString();
}

// Both bounds are allowed. The range is checked on the 64-bit value, so 5000000000 is refused
// instead of being cut down by the cast.
int integer(const QCborMap& arguments, const QString& key, int minimum, int maximum) {
    const QCborValue value = arguments.value(key);
    if (!value.isInteger() || value.toInteger() < minimum || value.toInteger() > maximum)
        invalidArguments(
            QStringLiteral("\"%1\" must be an integer from %2 to %3").arg(key).arg(minimum).arg(maximum));
    return static_cast<int>(value.toInteger());
}

[[noreturn]] void captureFailed(const QString& message) {
    qCWarning(logCaptureEngine).noquote() << message;
    throw PlatformException(QStringLiteral("capture-failed"), message);
}
} // namespace

CaptureEngine::CaptureEngine(QObject* parent)
    : QObject(parent) {
    // Photos and hashing may overlap, but never more than the machine can carry.
    workers_.setMaxThreadCount(2);
}

CaptureEngine::~CaptureEngine() {
    attachments_.clear();
    // Jobs still in the pool hold their own frame references, so the attachments can go first; the
    // wait keeps the pool alive until the last job has ended.
    workers_.waitForDone();
}

// Tests only the prefix, so an unknown capture method is accepted here and refused by call with
// notImplemented.
bool CaptureEngine::handles(const QString& method) {
    return method.startsWith(CaptureMethods::prefix);
}

// Handlers that suspend take the map by value, so their coroutine frame owns the arguments for as
// long as it runs.
QCoro::Task<QCborValue> CaptureEngine::call(QString method, QCborValue arguments) {
    if (!arguments.isMap())
        invalidArguments(QStringLiteral("The arguments must be a map"));
    const QCborMap map = arguments.toMap();
    if (method == CaptureMethods::attach)
        co_return attach(map);
    if (method == CaptureMethods::ready)
        co_return ready(map);
    if (method == CaptureMethods::profile)
        co_return profile(map);
    if (method == CaptureMethods::setPreviewProfile)
        co_return setPreviewProfile(map, false);
    if (method == CaptureMethods::setDirectPreviewProfile)
        co_return setPreviewProfile(map, true);
    if (method == CaptureMethods::photo)
        co_return co_await photo(map);
    if (method == CaptureMethods::startRecording)
        co_return co_await startRecording(map);
    if (method == CaptureMethods::stopRecording)
        co_return co_await stopRecording(map);
    if (method == CaptureMethods::detach)
        co_return co_await detach(map);
    throw PlatformException(QStringLiteral("notImplemented"), method);
}

// The reference points into attachments_ and holds only until that entry is erased. Since detach
// may run during a wait, a handler must copy what it needs before a co_await or look the handle up
// again after it.
CaptureEngine::Attachment& CaptureEngine::attachment(const QCborMap& arguments) {
    auto found = attachments_.find(text(arguments, QStringLiteral("handle")));
    if (found == attachments_.end())
        throw PlatformException(QStringLiteral("invalid-handle"), QStringLiteral("Unknown capture handle"));
    return found->second;
}

std::shared_ptr<CameraTrack> CaptureEngine::trackOf(const QCborMap& arguments) {
    auto track = MediaDevices::findTrack(text(arguments, QStringLiteral("trackId")));
    if (!track)
        throw PlatformException(QStringLiteral("track-not-found"),
                                QStringLiteral("The camera track is not live"));
    return track;
}

// Each call makes a new handle, so attaching one track twice gives two separate attachments. The
// attachment shares ownership of the track and keeps the object alive until detach.
QCborValue CaptureEngine::attach(const QCborMap& arguments) {
    auto track = trackOf(arguments);
    const QString handle = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attachments_[handle] = Attachment{std::move(track), nullptr, {}};
    qCDebug(logCaptureEngine).noquote() << "Attached" << handle;
    return QCborMap{{QStringLiteral("handle"), handle}};
}

QCborValue CaptureEngine::ready(const QCborMap& arguments) {
    // A live track without a frame is not ready, because photo and the poster of stopRecording
    // both fail without lastFrame.
    const auto& track = attachment(arguments).track;
    return track->live() && track->lastFrame() != nullptr;
}

QCborValue CaptureEngine::profile(const QCborMap& arguments) {
    const auto& track = attachment(arguments).track;
    return QCborMap{{QStringLiteral("width"), track->width()},
                    {QStringLiteral("height"), track->height()},
                    {QStringLiteral("framesReceived"), track->framesReceived()}};
}

// Works on the track id, so no attachment is needed. Without direct, maxFps is not read and the
// current rate is kept: a track previewing at 15 stays at 15.
QCborValue CaptureEngine::setPreviewProfile(const QCborMap& arguments, bool direct) {
    auto track = trackOf(arguments);
    const int maxWidth = integer(arguments, QStringLiteral("maxWidth"), 2, 8192);
    const int maxHeight = integer(arguments, QStringLiteral("maxHeight"), 2, 8192);
    const int maxFps = direct ? integer(arguments, QStringLiteral("maxFps"), 1, 240) : track->previewFps();
    track->setPreviewProfile(maxWidth, maxHeight, maxFps);
    return QCborValue();
}

QCoro::Task<QCborValue> CaptureEngine::photo(QCborMap arguments) {
    Attachment& target = attachment(arguments);
    const QString path = text(arguments, QStringLiteral("path"));
    const int maxWidth = integer(arguments, QStringLiteral("maxWidth"), 2, 8192);
    const int maxHeight = integer(arguments, QStringLiteral("maxHeight"), 2, 8192);
    const int quality = integer(arguments, QStringLiteral("jpegQuality"), 1, 100);
    // Holds its own reference to the newest frame, so later frames or a detach during the encoding
    // do not affect the photo.
    SampleRef frame = target.track->lastFrame();
    if (!frame)
        captureFailed(QStringLiteral("No camera frame is available for the photo"));
    try {
        // Named future: a lambda temporary inside a co_await expression is destroyed twice by GCC 12.
        auto encoding = runInWorker(&workers_, [frame, path, maxWidth, maxHeight, quality] {
            return CaptureFiles::writeJpeg(frame, path, maxWidth, maxHeight, quality);
        });
        const auto written = co_await encoding;
        co_return written.toMap();
    } catch (const std::exception& error) {
        captureFailed(withError(QStringLiteral("Photo failed"), QString::fromUtf8(error.what())));
    }
}

// Success is reported only after a frame has reached the recording, so a camera that delivers
// nothing ends in an error instead of an empty file.
QCoro::Task<QCborValue> CaptureEngine::startRecording(QCborMap arguments) {
    Attachment& target = attachment(arguments);
    if (target.recording)
        throw PlatformException(QStringLiteral("recording-active"), QStringLiteral("A recording is running"));
    const QString path = text(arguments, QStringLiteral("path"));
    const int maxWidth = integer(arguments, QStringLiteral("maxWidth"), 2, 8192);
    const int maxHeight = integer(arguments, QStringLiteral("maxHeight"), 2, 8192);
    const int fps = integer(arguments, QStringLiteral("fps"), 1, 240);
    const int bitrate = integer(arguments, QStringLiteral("bitrate"), 100000, 100000000);
    const QSize size =
        CaptureSizes::fitVideoSize(target.track->width(), target.track->height(), maxWidth, maxHeight);
    // The requested rate is capped by the track's: asking for 30 on a 15 fps track passes 15. The
    // reply reports the branch's own rate and the fitted size.
    auto recording = std::make_unique<RecordingBranch>(target.track, path, size.width(), size.height(),
                                                       std::min(fps, target.track->fps()), bitrate);
    try {
        // Started while still a local, so a failure destroys the branch and leaves the attachment
        // without a recording.
        recording->start();
    } catch (const std::exception& error) {
        captureFailed(
            withError(QStringLiteral("Recording failed to start"), QString::fromUtf8(error.what())));
    }
    const QString handle = text(arguments, QStringLiteral("handle"));
    // Stored before the wait, so a second start is refused and a stop or detach can take the
    // recording meanwhile.
    target.recording = std::move(recording);
    RecordingBranch* started = target.recording.get();
    const bool running = co_await started->waitForFirstFrame(kFirstFrameLimitMs);
    auto found = attachments_.find(handle);
    // The entry may be gone after the wait, so target is not used again. Comparing the pointer
    // also catches a recording that was stopped in the meantime.
    if (found == attachments_.end() || found->second.recording.get() != started)
        throw PlatformException(QStringLiteral("recording-inactive"),
                                QStringLiteral("The recording was dropped"));
    if (!running) {
        // Moved out before abandon waits, so a detach in the meantime finds no recording and does
        // not abandon it a second time.
        std::unique_ptr<RecordingBranch> failed = std::move(found->second.recording);
        co_await failed->abandon();
        captureFailed(QStringLiteral("The recording received no frame"));
    }
    found->second.recordingId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_return QCborMap{{QStringLiteral("profileRecordingId"), found->second.recordingId},
                       {QStringLiteral("width"), size.width()},
                       {QStringLiteral("height"), size.height()},
                       {QStringLiteral("fps"), started->fps()},
                       {QStringLiteral("bitrate"), bitrate}};
}

// The arguments are checked before the recording is moved out, so a bad poster value leaves it
// running.
QCoro::Task<QCborValue> CaptureEngine::stopRecording(QCborMap arguments) {
    Attachment& target = attachment(arguments);
    const QString posterPath = text(arguments, QStringLiteral("posterPath"));
    const int posterQuality = integer(arguments, QStringLiteral("posterQuality"), 1, 100);
    if (!target.recording)
        throw PlatformException(QStringLiteral("recording-inactive"),
                                QStringLiteral("No recording is running"));
    // From here the coroutine owns the recording, even if the attachment is detached during
    // finish. It is not put back on failure, so the attachment is free for a new one either way.
    std::shared_ptr<RecordingBranch> recording = std::move(target.recording);
    std::shared_ptr<CameraTrack> track = target.track;
    target.recordingId.clear();
    try {
        // Of the 45 s that CameraService waits by default, this limit of 40 s leaves 5 s for the
        // poster and the file description.
        const RecordingBranch::Stats stats = co_await recording->finish(kFinishLimitMs);
        // The poster shows the camera's latest frame once the recording has finished, not one read
        // from the file.
        SampleRef frame = track->lastFrame();
        if (!frame)
            throw std::runtime_error("No camera frame is available for the poster");
        const QString path = recording->path();
        auto describing = runInWorker(&workers_, [frame, path, posterPath, posterQuality] {
            auto poster = CaptureFiles::writeJpeg(frame, posterPath, kPosterBox, kPosterBox, posterQuality);
            return std::make_pair(CaptureFiles::describeFile(path), poster);
        });
        const auto files = co_await describing;
        // The file description is the base of the reply; insert replaces an entry that has the
        // same key.
        QCborMap result = files.first.toMap();
        result.insert(QStringLiteral("width"), recording->width());
        result.insert(QStringLiteral("height"), recording->height());
        result.insert(QStringLiteral("durationMs"), stats.durationMs);
        result.insert(QStringLiteral("fps"), recording->fps());
        result.insert(QStringLiteral("bitrate"), recording->bitrate());
        result.insert(QStringLiteral("frames"), stats.frames);
        result.insert(QStringLiteral("poster"), files.second.toMap());
        co_return result;
    } catch (const std::exception& error) {
        captureFailed(
            withError(QStringLiteral("Recording failed to finish"), QString::fromUtf8(error.what())));
    }
}

// An unknown handle is answered like a successful detach, so the call can be repeated. A running
// recording is abandoned, not finished: whoever wants its file must call stopRecording first.
QCoro::Task<QCborValue> CaptureEngine::detach(QCborMap arguments) {
    auto found = attachments_.find(text(arguments, QStringLiteral("handle")));
    if (found == attachments_.end())
        co_return QCborValue();
    // The recording is taken and the entry erased before the wait, so other calls get
    // invalid-handle from then on and no iterator is used after resuming.
    std::unique_ptr<RecordingBranch> recording = std::move(found->second.recording);
    attachments_.erase(found);
    if (recording)
        co_await recording->abandon();
    co_return QCborValue();
}
