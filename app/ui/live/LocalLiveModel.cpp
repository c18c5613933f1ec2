/*
 * Runs the live screen for this device's own webcam. open starts a visit and the local session;
 * from then on the session state held by the services is the source for the preview, the controls
 * and the strip, and is read afresh on each publish. This class itself keeps only what the session
 * cannot tell: that a start is under way, why it failed, and that the page is closing. Captures
 * and camera changes go through the base class's runCommand, while starting, restarting and
 * closing handle their own waits.
 */
#include "ui/live/LocalLiveModel.h"

#include "core/SettingsNotifier.h"
#include "core/wire/ApiError.h"
#include "core/wire/EnumNames.h"
#include "ui/Loggers.h"
#include "ui/records/RecordTexts.h"

#include <QPointer>
#include <QTimer>

namespace {

// A local command that failed without a code of its own.
const QString cameraUnavailable = QStringLiteral("camera-unavailable");

} // namespace

// beginVisit comes first because the steps after it, session() included, need an open visit.
// starting_ is set before the first publish, so the page opens with the connecting message and not
// with an error.
void LocalLiveModel::open(const QString& deviceAlias) {
    beginVisit();
    deviceAlias_ = deviceAlias;
    starting_ = true;
    errorCode_.reset();
    closing_ = false;
    publish();
    if (settings_.state().fullScreen)
        QTimer::singleShot(0, this, [this, visit = visit()] {
            if (current(visit))
                setFullscreen(true);
        });
    startLocalPreview();
}

QString LocalLiveModel::title() const {
    return text(TextKey::deviceTypeThisDevice);
}

// Null once the page is disposed, even if the services still hold a session. The pointer leads
// into their state, so fetch it again after a wait.
const LocalWebcamSession* LocalLiveModel::session() const {
    const std::optional<LocalWebcamSession>& local = services_.sessionState().local;
    return isOpen() && local ? &*local : nullptr;
}

// An empty or unknown code falls through to the general "unavailable" text.
QString LocalLiveModel::cameraErrorText(const std::optional<QString>& code) {
    if (code == QStringLiteral("camera-permission-denied"))
        return text(TextKey::errorCameraAccessDisabled);
    if (code == QStringLiteral("view-webcam-not-allowed"))
        return text(TextKey::errorViewWebcamNotAllowed);
    if (code == QStringLiteral("webcam-busy"))
        return text(TextKey::errorWebcamBusy);
    if (code == QStringLiteral("ice-failed"))
        return text(TextKey::liveReconnecting);
    return text(TextKey::errorWebcamUnavailable);
}

// Ends in one of two states: a session without an error, or errorCode_ set, which makes preview
// show the error and controls offer another try. It does not throw a failed start on to its
// caller.
QCoro::Task<void> LocalLiveModel::startLocalPreview() {
    const Visit visit = this->visit();
    QPointer<LocalLiveModel> self(this);
    starting_ = true;
    errorCode_.reset();
    publish();
    std::optional<QString> code;
    try {
        co_await services_.startLocalSession();
    } catch (...) {
        code = failureCode(std::current_exception(), cameraUnavailable);
    }
    // Checked before any member is touched: the model may be destroyed while the camera starts.
    if (!self || !current(visit))
        co_return;
    if (code)
        qCWarning(logInterface).noquote() << "The local webcam did not start:" << *code;
    errorCode_ = code;
    starting_ = false;
    publish();
}

// A session that exists has to be stopped before a new start. Without one, starting_ keeps a
// second press from starting twice.
void LocalLiveModel::tryAgain() {
    if (session())
        restartLocalPreview();
    else if (!starting_)
        startLocalPreview();
}

QCoro::Task<void> LocalLiveModel::restartLocalPreview() {
    if (busy())
        co_return;
    const Visit visit = this->visit();
    QPointer<LocalLiveModel> self(this);
    // Blocks the controls over both the stop and the start. A failed start is kept in errorCode_,
    // so the flags are released below in that case too.
    setBusy(true, true);
    co_await services_.stopLocalSession();
    if (self && current(visit))
        co_await startLocalPreview();
    if (self && current(visit))
        setBusy(false, false);
}

// Returns the known qualities the camera lists, standard before high and each at most once,
// whatever the order of the list. Without a session or its capabilities the result is empty.
QList<CaptureQuality> LocalLiveModel::qualities(bool video) const {
    QList<CaptureQuality> offered;
    const LocalWebcamSession* local = session();
    if (!local || !local->capabilities)
        return offered;
    const QList<CaptureQuality>& listed =
        video ? local->capabilities->videoQualities : local->capabilities->photoQualities;
    for (const CaptureQuality quality : {CaptureQuality::standard, CaptureQuality::high})
        if (listed.contains(quality))
            offered.append(quality);
    return offered;
}

// A non-blocking command, such as a quality change, does not switch the controls off. A running
// recording does not either, or it could not be stopped.
bool LocalLiveModel::controlsEnabled() const {
    const LocalWebcamSession* local = session();
    return local && !closing_ && !blockingCommand() && !local->starting &&
           local->recordingState != WebcamRecordingState::stopping &&
           local->recordingState != WebcamRecordingState::encoderFinalizing;
}

QVariantMap LocalLiveModel::preview() const {
    // Comes first because the session can vanish while it is being stopped, and the page would
    // then show a camera error.
    if (closing_)
        return statusMessage(text(TextKey::liveSessionEnded), false, false, true);
    const LocalWebcamSession* local = session();
    if (!local) {
        if (starting_)
            return statusMessage(text(TextKey::liveConnectingToWebcam), false, true);
        return statusMessage(cameraErrorText(errorCode_), true, false);
    }
    if (!local->viewedArtifactId) {
        // The live view needs a picture that has arrived and a session past its start; until then
        // a message stands in.
        if (services_.livePicture() && !local->starting)
            return {{QStringLiteral("kind"), QStringLiteral("live")},
                    {QStringLiteral("mirrored"), local->mirror},
                    {QStringLiteral("reconnecting"), false}};
        if (local->starting)
            return statusMessage(text(TextKey::liveConnectingToWebcam), false, true);
        return statusMessage(cameraErrorText(local->stableErrorCode), local->stableErrorCode.has_value(),
                             true);
    }
    const RecordEntry* record = recordOf(*local->viewedArtifactId);
    if (isFinishedRecord(record))
        return recordPreview(*record, false);
    // The capture is viewed but not finished. Its record may not exist yet, and then the
    // finalizing text is shown.
    return statusMessage(record ? recordStatusLabel(record->status) : text(TextKey::liveFinalizing), false,
                         true);
}

// Picks the panel from the least ready state to the most: no session, an error, capabilities still
// unknown, then the full capture panel. Each early return leaves out the keys that its panel has
// no values for.
QVariantMap LocalLiveModel::controls() const {
    const LocalWebcamSession* local = session();
    if (!local)
        return {{QStringLiteral("panel"),
                 !starting_ && errorCode_ ? QStringLiteral("tryAgain") : QStringLiteral("spacer")}};
    if (local->stableErrorCode)
        return {{QStringLiteral("panel"), QStringLiteral("error")},
                {QStringLiteral("errorText"), cameraErrorText(local->stableErrorCode)}};
    if (!local->capabilities)
        return {{QStringLiteral("panel"), QStringLiteral("spacer")}};
    const bool enabled = controlsEnabled();
    const bool recording = local->recordingState == WebcamRecordingState::recording;
    const QList<CaptureQuality> video = qualities(true);
    const bool idle = local->recordingState == WebcamRecordingState::idle;
    const std::optional<LiveServices::LivePicture> picture = services_.livePicture();
    // Shows "-" while there is no picture. The 0 passed in that case only avoids reading an empty
    // optional and is never displayed.
    const auto figure = [&](int value) { return picture ? QString::number(value) : QStringLiteral("-"); };
    // Starting wins over recording, and recording over connected.
    const TextKey status = local->starting ? TextKey::liveConnectingToWebcam
                           : recording     ? TextKey::liveRecording
                                           : TextKey::liveConnected;
    // During a photo, which blocks, enabled is false and ignoreInput is false. During a quality
    // change enabled can stay true, but ignoreInput is true and the camera switch and the quality
    // choice are off. The quality can be changed only when video offers both standard and high,
    // hence the size of 2.
    QVariantMap controls{
        {QStringLiteral("panel"), QStringLiteral("capture")},
        {QStringLiteral("recordingState"), enumName(local->recordingState)},
        {QStringLiteral("recordBusy"), blockingCommand()},
        {QStringLiteral("recordShown"), true},
        {QStringLiteral("recordStartEnabled"), enabled},
        {QStringLiteral("recordStopEnabled"), enabled},
        {QStringLiteral("photoShown"), true},
        {QStringLiteral("photoEnabled"), !qualities(false).isEmpty() && idle && enabled},
        {QStringLiteral("ignoreInput"), busy() && !blockingCommand()},
        {QStringLiteral("switchShown"), local->cameras.size() > 1},
        {QStringLiteral("switchEnabled"), enabled && !recording && !busy()},
        {QStringLiteral("qualityShown"), true},
        {QStringLiteral("qualityActive"), pickCaptureQuality(video, highQuality_) == CaptureQuality::high},
        {QStringLiteral("qualityEnabled"), video.size() == 2 && enabled && !recording && !busy()},
        {QStringLiteral("mirrorActive"), local->mirror},
        {QStringLiteral("cameraName"), local->selectedCameraName.value_or(text(TextKey::liveUnknownWebcam))},
        {QStringLiteral("infoLine"),
         text(TextKey::liveStreamInfo, figure(picture ? picture->fps : 0),
              figure(picture ? picture->height : 0), text(status), figure(picture ? picture->width : 0))},
        {QStringLiteral("caption"), deviceAlias_},
    };
    // Last, because it replaces the camera name, info line and caption set above when a record is
    // viewed.
    showViewedRecordDetails(controls);
    return controls;
}

// If the session names no selected camera, the first one is marked. first() is evaluated for each
// camera, but only inside the loop, where the list cannot be empty.
QVariantList LocalLiveModel::cameraChoices() const {
    QVariantList choices;
    if (const LocalWebcamSession* local = session())
        for (const CameraDevice& camera : local->cameras)
            choices.append(
                QVariantMap{{QStringLiteral("id"), camera.id},
                            {QStringLiteral("label"), camera.label},
                            {QStringLiteral("selected"),
                             camera.id == local->selectedCameraId.value_or(local->cameras.first().id)}});
    return choices;
}

void LocalLiveModel::takePhoto() {
    // The quality is fixed at the press and copied into the command.
    const CaptureQuality quality = pickCaptureQuality(qualities(false), highQuality_);
    runCommand([this, quality] { return services_.takeLocalPhoto(quality); }, true, cameraUnavailable);
}

void LocalLiveModel::startRecording() {
    // runCommand would drop the command as well, but only after backToLive had already left the
    // viewed record.
    if (busy())
        return;
    backToLive();
    const CaptureQuality quality = pickCaptureQuality(qualities(true), highQuality_);
    runCommand([this, quality] { return services_.startLocalRecording(quality); }, true, cameraUnavailable);
}

// Reached from the page and also from selectUnfinished, after the user has confirmed.
void LocalLiveModel::stopRecording() {
    runCommand([this] { return services_.stopLocalRecording(); }, true, cameraUnavailable);
}

void LocalLiveModel::switchWebcam(const QString& cameraId) {
    const LocalWebcamSession* local = session();
    // With no selected id in the session, any non-empty id counts as a change and is sent.
    if (!local || cameraId.isEmpty() || cameraId == local->selectedCameraId)
        return;
    runCommand([this, cameraId] { return services_.switchLocalCamera(cameraId); }, true, cameraUnavailable);
}

QCoro::Task<void> LocalLiveModel::sendHighQuality(bool value) {
    return services_.setLocalHighQuality(value);
}

void LocalLiveModel::storeHighQuality(bool value) {
    settings_.setHighQuality(value);
}

QString LocalLiveModel::commandFallbackCode() const {
    return cameraUnavailable;
}

void LocalLiveModel::toggleMirror() {
    const LocalWebcamSession* local = session();
    if (!local)
        return;
    // Worked out before the calls, since the first one may change the session that local points
    // to. Both the session and the settings get this same value.
    const bool mirror = !local->mirror;
    services_.setLocalPreviewMirror(mirror);
    settings_.setPreviewMirror(mirror);
}

// With a session the user is asked first; without one the page closes at once. Yields false when
// the request is ignored or declined, or when the page went while the question was open.
QCoro::Task<bool> LocalLiveModel::requestClose() {
    if (!isOpen() || closing_)
        co_return false;
    const Visit visit = this->visit();
    QPointer<LocalLiveModel> self(this);
    if (session()) {
        const bool confirmed =
            co_await confirm(TextKey::confirmEndSessionTitle, TextKey::confirmEndSessionRecording);
        if (!self || !current(visit) || !confirmed)
            co_return false;
        // Set only after the user agreed. It turns off the controls, shows the ended message and
        // refuses further close requests until the next open.
        closing_ = true;
        publish();
        co_await services_.stopLocalSession();
        // The page went during the stop, so it counts as closed and needs no pageClosed signal.
        if (!self || !current(visit))
            co_return true;
    }
    Q_EMIT pageClosed(QString(), QString());
    co_return true;
}

void LocalLiveModel::dispose() {
    if (!isOpen())
        return;
    // Must be read before the base class ends the visit, because session() is null afterwards and
    // the camera would be left running.
    const bool stop = session() != nullptr;
    LiveViewModel::dispose();
    if (stop)
        services_.stopLocalSession();
}

// Like the three getters below, it answers for a missing session with an empty or idle value, so
// the base class can call it at any time.
QStringList LocalLiveModel::artifactIds() const {
    const LocalWebcamSession* local = session();
    return local ? local->pendingArtifactIds : QStringList();
}

std::optional<QString> LocalLiveModel::viewedArtifactId() const {
    const LocalWebcamSession* local = session();
    return local ? local->viewedArtifactId : std::nullopt;
}

std::optional<QString> LocalLiveModel::recordingArtifactId() const {
    const LocalWebcamSession* local = session();
    return local ? local->recordingArtifactId : std::nullopt;
}

WebcamRecordingState LocalLiveModel::recordingState() const {
    const LocalWebcamSession* local = session();
    return local ? local->recordingState : WebcamRecordingState::idle;
}

void LocalLiveModel::setViewedArtifact(const std::optional<QString>& artifactId) {
    // A refusal is logged and not passed on, so that selectFinished and backToLive still get to
    // their publish.
    try {
        services_.setLocalViewedArtifact(artifactId);
    } catch (const ApiError& error) {
        qCWarning(logInterface).noquote() << "The record could not be shown:" << error.code();
    }
}

QList<StripTile> LocalLiveModel::stripTiles() const {
    // Live is always the first tile. The base class counts on this when it turns row n into
    // artifact n - 1.
    QList<StripTile> tiles{StripTile::liveItem()};
    const LocalWebcamSession* local = session();
    if (!local)
        return tiles;
    for (const QString& id : local->pendingArtifactIds) {
        const RecordEntry* record = recordOf(id);
        StripTile tile = recordTile(id, record);
        // A capture can be listed before its record exists. It then gets the requested status but
        // the finalizing text.
        const RecordStatus status = record ? record->status : RecordStatus::requested;
        tile.status = enumName(status);
        tile.statusText = record ? recordStatusLabel(status) : text(TextKey::liveFinalizing);
        // Every capture gets the session's elapsed time; isRecording tells which tile it belongs
        // to.
        tile.recordingElapsedMs = local->recordingElapsedMs;
        // A local capture is never transferred.
        tile.isComplete = true;
        tiles.append(tile);
    }
    return tiles;
}

// Choosing the capture being recorded offers to stop it. Any other unfinished capture cannot be
// viewed yet, so the user gets a notice with its status and the selection stays as it is.
QCoro::Task<void> LocalLiveModel::selectUnfinished(QString artifactId) {
    const LocalWebcamSession* local = session();
    if (!local)
        co_return;
    if (local->recordingState == WebcamRecordingState::recording &&
        local->recordingArtifactId == artifactId) {
        // Captures this, which confirmStopRecording allows for: it calls stop only if the model
        // still exists after the question.
        const auto stop = [this] { stopRecording(); };
        co_await confirmStopRecording(artifactId, stop);
        co_return;
    }
    const RecordEntry* record = recordOf(artifactId);
    Q_EMIT infoShown(text(TextKey::noticeItemNotReady, record ? recordStatusLabel(record->status)
                                                              : text(TextKey::recordStatusFinalizing)));
}
