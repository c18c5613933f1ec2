/*
 * Runs the live screen for a webcam on another device, from the request for a session to the
 * closing of the page. The session itself lives in the shared services. This class keeps the
 * session's id and a few flags for the current visit, and works out the picture, controls and
 * strip anew from the service state. Each change signalled by the services is checked for an ended
 * session and for stored preferences to apply before it is published. Coroutines and delayed calls
 * compare the visit they began in with the current one, so a late result can't touch a page opened
 * afterwards. Closing on an error, after an ended session or at the user's request goes through
 * one function that reports it once per visit.
 */
#include "ui/live/RemoteLiveModel.h"

#include "artifacts/ArtifactLifecycle.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "core/wire/ApiError.h"
#include "core/wire/EnumNames.h"
#include "ui/Loggers.h"
#include "ui/devices/SessionErrorText.h"
#include "ui/records/RecordTexts.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace {

// The code a start failure or a session end closes the page with.
bool closesPage(const QString& code) {
    // Only a failed start is tested against this set. A code in it closes the page, while any
    // other code stays in startError_ and leaves the page open for another attempt.
    static const QSet<QString> codes{
        QStringLiteral("unpaired-devices"),         QStringLiteral("view-webcam-not-allowed"),
        QStringLiteral("camera-permission-denied"), QStringLiteral("capture-device-required"),
        QStringLiteral("device-offline"),           QStringLiteral("connection-untrusted")};
    return codes.contains(code);
}

// Reasons without an entry give no code, and the page then closes with an empty code and no error
// text. The "session-ended" reason set in onRemoteSessionEnded takes this path.
std::optional<QString> endReasonCode(const QString& reason) {
    if (reason == QLatin1StringView("reconnect-timeout"))
        return QStringLiteral("connection-lost");
    if (reason == QLatin1StringView("negotiation-timeout"))
        return QStringLiteral("preview-negotiation-failed");
    if (reason == QLatin1StringView("unpaired"))
        return QStringLiteral("unpaired-devices");
    return std::nullopt;
}

// A command that failed without a code of its own is shown as such, never as a connection failure.
const QString commandFailed = QStringLiteral("command-failed");

} // namespace

RemoteLiveModel::RemoteLiveModel(LiveServices& services, SettingsNotifier& settings,
                                 PersistenceService& persistence, QObject* parent)
    : LiveViewModel(services, settings, parent)
    , persistence_(persistence) {
    // The connection lasts as long as the object, so changes also arrive between visits.
    // onSessionChanged drops them while the screen isn't open.
    connect(&services_, &LiveServices::changed, this, &RemoteLiveModel::onSessionChanged);
}

// The new visit begins first, because the delayed call and the start below both note the visit
// they belong to. Everything left from the previous device is then reset before onSessionChanged
// looks at the state.
void RemoteLiveModel::open(const QString& displayName, const Device& device) {
    beginVisit();
    displayName_ = displayName;
    device_ = device;
    starting_ = true;
    startError_.reset();
    sessionId_.reset();
    pendingStart_.reset();
    closed_ = ending_ = sessionEnded_ = prefsScheduled_ = false;
    prefsSessionId_.reset();
    prefsCameraId_.reset();
    // Picks up the id of a session already running with this device. starting_ is already true
    // here, which keeps onRemoteSessionEnded from acting before the start has been tried.
    onSessionChanged();
    publish();
    // Full screen waits for the next turn of the event loop and is dropped if the visit has
    // changed by then.
    if (settings_.state().fullScreen)
        QTimer::singleShot(0, this, [this, visit = visit()] {
            if (current(visit))
                setFullscreen(true);
        });
    startRemoteSession();
}

// Gives the outgoing session only if it belongs to this page's device, so a session with another
// device counts as none. The pointer leads into the service's state and may not outlive a change
// there. Look it up again after a co_await or a delayed call instead of keeping it.
const OutgoingWebcamSession* RemoteLiveModel::session() const {
    const std::optional<OutgoingWebcamSession>& outgoing = services_.sessionState().outgoing;
    if (!isOpen() || !outgoing || outgoing->host.fingerprint != device_.fingerprint)
        return nullptr;
    return &*outgoing;
}

// The order matters: the id is noted first, since an ended session can later be recognised only by
// that id. The end check comes before the preferences, and publishing comes last so that the page
// sees the result of both.
void RemoteLiveModel::onSessionChanged() {
    if (!isOpen())
        return;
    // When the session disappears, sessionId_ keeps its last value. onRemoteSessionEnded needs it
    // to match the service's record of the ended session.
    if (const OutgoingWebcamSession* current = session())
        sessionId_ = current->sessionId;
    if (!startError_)
        onRemoteSessionEnded();
    if (session())
        applyDevicePreviewPrefs();
    publish();
}

// Starts a session, or adopts the one that already runs. A second call during a pending start
// returns at once, so repeated presses of "Try again" don't start two.
QCoro::Task<void> RemoteLiveModel::startRemoteSession() {
    if (!isOpen() || closed_ || pendingStart_)
        co_return;
    // The service holds one outgoing session at a time. If it is with this device, the page takes
    // it over without a new start. If it is with another, the page shows "webcam-busy" and offers
    // another attempt.
    if (const std::optional<OutgoingWebcamSession>& outgoing = services_.sessionState().outgoing) {
        starting_ = false;
        if (outgoing->host.fingerprint == device_.fingerprint) {
            sessionId_ = outgoing->sessionId;
            startError_.reset();
        } else {
            startError_ = QStringLiteral("webcam-busy");
        }
        publish();
        co_return;
    }
    // The object may be destroyed or opened for another device while the coroutine is suspended.
    // self detects the first and visit the second, so both are checked after each wait before
    // members are changed.
    const Visit visit = this->visit();
    QPointer<RemoteLiveModel> self(this);
    starting_ = true;
    startError_.reset();
    // The service gets the token too, so closeRemotePage and dispose can cancel the start through
    // pendingStart_. It also identifies this attempt when the attempt is cleaned up below.
    const auto token = std::make_shared<CancelToken>();
    pendingStart_ = token;
    publish();
    // The failure is kept in locals and handled after the try block, because C++ doesn't allow
    // co_await inside a catch handler and the probe below needs one.
    std::optional<QString> code;
    std::exception_ptr failure;
    try {
        const QString id = co_await services_.startOutgoingSession(device_, token);
        if (self && current(visit) && !closed_)
            sessionId_ = id;
    } catch (const ApiError& error) {
        code = error.code();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && current(visit) && !closed_) {
        // A failed connection alone doesn't tell whether the device is there. If the probe can't
        // reach it, the code becomes "device-offline", which is in the closing set. If it answers,
        // "connection-timeout", for example, stays as it is and the page offers another attempt.
        if (code && (*code == QLatin1StringView("connection-failed") ||
                     *code == QLatin1StringView("connection-timeout"))) {
            const bool reachable = co_await services_.probeDevice(device_);
            if (!reachable)
                code = QStringLiteral("device-offline");
        }
    }
    if (!self)
        co_return;
    // Checked again because the probe was another wait, during which the page may have closed.
    if (current(visit) && !closed_) {
        if (code && closesPage(*code)) {
            closeRemotePage(code);
        } else if (code) {
            // Also a start that the engine cancelled stays with "Try again", never a dead end.
            startError_ = code;
        } else if (failure) {
            qCWarning(logInterface).noquote() << "Webcam session start failed:"
                                              << failureCode(failure, QStringLiteral("session-start-failed"));
            startError_ = QStringLiteral("session-start-failed");
        }
    }
    // open() may have cleared pendingStart_ and begun a newer start in the meantime. Comparing
    // tokens keeps this older attempt from clearing the newer one's.
    if (pendingStart_ == token)
        pendingStart_.reset();
    // While starting_ was true, end detection was held back. Clearing it and then running
    // onSessionChanged catches a session that ended during the start.
    if (current(visit)) {
        starting_ = false;
        onSessionChanged();
    }
}

void RemoteLiveModel::tryAgain() {
    startRemoteSession();
}

// Acts at most once per visit, and not while a start or the user's own closing is under way, since
// those paths decide for themselves what happens to the page.
void RemoteLiveModel::onRemoteSessionEnded() {
    if (ending_ || starting_ || closed_ || sessionEnded_ || !sessionId_)
        return;
    // An end shows in one of two ways. Either the service has let go of the session and names it
    // in lastEnded, or it still holds the session with its document in the ended phase. For
    // example, with sessionId_ "s1", no outgoing session and lastEnded {"reconnect-timeout",
    // "s1"}, the reason is "reconnect-timeout" and the page closes with "connection-lost".
    const WebcamSessionState& state = services_.sessionState();
    const bool held = state.outgoing && state.outgoing->sessionId == *sessionId_;
    QString reason;
    if (state.lastEnded && state.lastEnded->second == *sessionId_ && !held)
        reason = state.lastEnded->first;
    else if (held && state.outgoing->state.phase == WebcamSessionPhase::ended)
        reason = QStringLiteral("session-ended");
    else
        return;
    // Set before the delayed call so that further change signals don't schedule a second closing.
    // The preview also reads it and shows the session as ended straight away.
    sessionEnded_ = true;
    // Closing runs on the next turn of the event loop, outside the call that noticed the end. The
    // id and code are copied because the members may have changed by then.
    QTimer::singleShot(0, this, [this, visit = visit(), id = *sessionId_, code = endReasonCode(reason)] {
        if (current(visit))
            closeAfterEnd(id, code);
    });
}

QCoro::Task<void> RemoteLiveModel::closeAfterEnd(QString sessionId, std::optional<QString> code) {
    const Visit visit = this->visit();
    QPointer<RemoteLiveModel> self(this);
    if (closed_)
        co_return;
    // A session the service still holds is ended before the page closes. The id is compared so
    // that a different session begun since then is left alone.
    const std::optional<OutgoingWebcamSession>& outgoing = services_.sessionState().outgoing;
    if (outgoing && outgoing->sessionId == sessionId)
        co_await services_.endOutgoingSession(false);
    if (self && current(visit))
        closeRemotePage(code);
}

// The flag is set before anything else, so calls caused by the steps below return at the first
// check and pageClosed is sent once. open() clears it for the next visit.
void RemoteLiveModel::closeRemotePage(const std::optional<QString>& code) {
    if (!isOpen() || closed_)
        return;
    closed_ = true;
    if (pendingStart_)
        pendingStart_->cancelWith(QStringLiteral("Controller closed"));
    // A question still on screen is answered with no, since a coroutine such as cancelTransfer may
    // be waiting for the answer.
    if (!confirmTitle().isEmpty())
        answerConfirm(false);
    publish();
    // Without a code both strings are empty, which is how the page tells a plain close from one
    // with an error to show.
    Q_EMIT pageClosed(code.value_or(QString()), code ? sessionErrorText(code, displayName_) : QString());
}

// Returns true once the page has closed and false if it stays open or is already closing. The user
// is asked only when an established session would end. During a pending start the page closes
// without a question, and closeRemotePage cancels the start.
QCoro::Task<bool> RemoteLiveModel::requestClose() {
    if (!isOpen() || ending_ || closed_)
        co_return false;
    const std::optional<OutgoingWebcamSession>& outgoing = services_.sessionState().outgoing;
    if (!pendingStart_ && sessionId_ && outgoing && outgoing->sessionId == *sessionId_) {
        const Visit visit = this->visit();
        QPointer<RemoteLiveModel> self(this);
        const QString id = *sessionId_;
        // Set while the question is open, not just after a yes. It disables the controls, makes a
        // second request return false and stops onRemoteSessionEnded from closing the page under
        // the question. Both ways of staying on the page must clear it again.
        ending_ = true;
        publish();
        const bool confirmed =
            co_await confirm(TextKey::confirmEndSessionTitle, TextKey::confirmEndSessionTransfers);
        if (!self || !current(visit))
            co_return false;
        if (!confirmed) {
            ending_ = false;
            publish();
            co_return false;
        }
        // An exception leaves this false, so it is treated like a stop that the service didn't
        // confirm.
        bool stopped = false;
        try {
            stopped = co_await services_.stopOutgoingSession(id);
        } catch (...) {
            qCWarning(logInterface).noquote() << "Stopping the webcam session failed:"
                                              << failureCode(std::current_exception(), commandFailed);
        }
        if (!self || !current(visit))
            co_return stopped;
        ending_ = false;
        // Without confirmation the session may still be running, so the page stays open with an
        // error and the user can try again.
        if (!stopped) {
            publish();
            Q_EMIT errorShown(text(TextKey::errorSessionStopUnconfirmed));
            co_return false;
        }
    }
    closeRemotePage(std::nullopt);
    co_return true;
}

// Leaves the screen without a question and without sending pageClosed. Whether there is a session
// to end is decided before the base class disposes of the visit. A start still pending is only
// cancelled through its token.
void RemoteLiveModel::dispose() {
    if (!isOpen())
        return;
    if (pendingStart_)
        pendingStart_->cancelWith(QStringLiteral("Controller closed"));
    const std::optional<OutgoingWebcamSession>& outgoing = services_.sessionState().outgoing;
    const bool endSession = !pendingStart_ && sessionId_ && outgoing && outgoing->sessionId == *sessionId_;
    LiveViewModel::dispose();
    if (endSession)
        services_.endOutgoingSession(true);
}

// Runs once for each combination of session and selected camera, which the two prefs members
// remember. Without that memory each change signal would read the stored values again and override
// what the user has set since.
void RemoteLiveModel::applyDevicePreviewPrefs() {
    const OutgoingWebcamSession* current = session();
    if (prefsScheduled_ || !current ||
        (current->sessionId == prefsSessionId_ && current->state.selectedCameraId == prefsCameraId_))
        return;
    prefsScheduled_ = true;
    // By the time this runs, the page may show another visit or session, so both are compared with
    // the ones it was scheduled for.
    QTimer::singleShot(0, this, [this, visit = visit(), id = current->sessionId] {
        prefsScheduled_ = false;
        const OutgoingWebcamSession* now = session();
        if (!this->current(visit) || !now || now->sessionId != id)
            return;
        bool quality = highQuality_;
        // Stored values are read only for a new session. After a mere camera change, the quality
        // chosen on the page stays. A device without a stored quality takes the one from the
        // general settings.
        if (id != prefsSessionId_) {
            quality = persistence_.readDeviceHighQuality(device_.fingerprint)
                          .value_or(settings_.state().highQuality);
            services_.setControllerPreviewMirror(persistence_.readDevicePreviewMirror(device_.fingerprint));
        }
        prefsSessionId_ = id;
        // Looked up again because setting the mirror goes through the service and may have changed
        // the state that the earlier pointer leads into.
        if (const OutgoingWebcamSession* after = session())
            prefsCameraId_ = after->state.selectedCameraId;
        if (quality != highQuality_) {
            highQuality_ = quality;
            publish();
        }
    });
}

// A session that isn't previewing reads as reconnecting whatever its phase says, so the phase
// texts apply only while previewing is set.
QString RemoteLiveModel::remotePhaseText() const {
    const OutgoingWebcamSession* current = session();
    if (!current || !current->previewing)
        return text(TextKey::liveReconnecting);
    switch (current->phase) {
    case WebcamSessionPhase::connecting:
        return text(TextKey::liveConnectingToWebcam);
    case WebcamSessionPhase::negotiating:
        return text(TextKey::livePreparingPreview);
    case WebcamSessionPhase::previewing:
        return text(TextKey::liveConnected);
    case WebcamSessionPhase::reconnecting:
        return text(TextKey::liveReconnecting);
    case WebcamSessionPhase::windingDown:
    case WebcamSessionPhase::ended:
        return text(TextKey::liveSessionEnded);
    case WebcamSessionPhase::failed:
        return sessionErrorText(current->state.stableErrorCode, displayName_);
    }
    return {};
}

// The checks run from the strongest state to the weakest: closing or ended, then no session, then
// the live picture, then a chosen record. An ending session therefore hides the picture even while
// the service still delivers it.
QVariantMap RemoteLiveModel::preview() const {
    if (ending_ || sessionEnded_)
        return statusMessage(text(TextKey::liveSessionEnded), false, false, true);
    const OutgoingWebcamSession* current = session();
    if (!current) {
        if (starting_)
            return statusMessage(text(TextKey::liveConnectingToWebcam), false, true);
        // No session and no start error means the session is over. A start cancelled with
        // "startup-canceled" gets the same text rather than an error.
        if (!startError_ || *startError_ == QLatin1StringView("startup-canceled"))
            return statusMessage(text(TextKey::liveSessionEnded), !startError_.has_value(), false);
        return statusMessage(sessionErrorText(startError_, displayName_), true, false);
    }
    if (!current->viewedArtifactId) {
        // The session's own phase: a host that stopped answering leaves its last document saying
        // previewing.
        const WebcamSessionPhase phase = current->phase;
        // Both a picture and a fitting phase are needed. While reconnecting, the picture stays on
        // screen with its reconnecting flag set.
        if (services_.livePicture() &&
            (phase == WebcamSessionPhase::previewing || phase == WebcamSessionPhase::reconnecting))
            return {{QStringLiteral("kind"), QStringLiteral("live")},
                    {QStringLiteral("mirrored"), current->mirror},
                    {QStringLiteral("reconnecting"), phase == WebcamSessionPhase::reconnecting},
                    {QStringLiteral("text"), text(TextKey::liveReconnecting)}};
        return statusMessage(remotePhaseText(), false, true);
    }
    // A finished record is shown itself and an unfinished one by its status. An artifact the host
    // has announced but that has no record here yet reads as being finalized.
    const RecordEntry* record = recordOf(*current->viewedArtifactId);
    if (isFinishedRecord(record))
        return recordPreview(*record, current->mirror);
    if (record)
        return statusMessage(recordStatusLabel(record->status), false, true);
    return statusMessage(text(TextKey::liveFinalizing), false, true);
}

bool RemoteLiveModel::controlsEnabled() const {
    const OutgoingWebcamSession* current = session();
    return current && current->previewing && current->phase == WebcamSessionPhase::previewing && !starting_ &&
           !ending_;
}

// The recording state alone isn't enough: a photo in the finalizing status keeps the camera busy
// while recordingState is idle. Artifacts that are only waiting for transfer don't count, so the
// next capture needn't wait for them.
bool RemoteLiveModel::isCaptureBusy() const {
    const OutgoingWebcamSession* current = session();
    if (!current)
        return false;
    if (current->state.recordingState != WebcamRecordingState::idle)
        return true;
    for (const ArtifactDescriptor& artifact : current->state.artifacts)
        if (artifact.status == WebcamArtifactStatus::reserved ||
            artifact.status == WebcamArtifactStatus::capturing ||
            artifact.status == WebcamArtifactStatus::finalizing)
            return true;
    return false;
}

// The list is empty without a session or when the selected camera isn't among the session's
// cameras. controls() then hides the quality switch.
QList<CaptureQuality> RemoteLiveModel::selectedCameraQualities(bool video) const {
    QList<CaptureQuality> qualities;
    if (const OutgoingWebcamSession* current = session())
        for (const CameraDescriptor& camera : current->cameras)
            if (camera.id == current->state.selectedCameraId)
                for (const QualityProfile& profile : video ? camera.videoQualities : camera.photoQualities)
                    qualities.append(profile.quality);
    return qualities;
}

QVariantMap RemoteLiveModel::controls() const {
    const OutgoingWebcamSession* current = session();
    // "Try again" appears only after a start has finished with an error on a page still open. For
    // example, starting_ false, startError_ "webcam-busy" and closed_ false give "tryAgain".
    const QVariantMap exitOnly{{QStringLiteral("panel"), starting_ || !startError_ || closed_
                                                             ? QStringLiteral("spacer")
                                                             : QStringLiteral("tryAgain")}};
    if (!current)
        return exitOnly;
    const SessionStateDocument& state = current->state;
    const SessionPermissions& may = state.permissions;
    const bool enabled = controlsEnabled();
    const bool captureBusy = isCaptureBusy();
    QString panel = QStringLiteral("capture");
    // A width, height or frame rate below 1 means there is no usable preview yet. This is tested
    // before the permissions, so "notAllowed" doesn't appear until a preview is there.
    if (state.previewWidth < 1 || state.previewHeight < 1 || state.previewFps < 1)
        panel = QStringLiteral("spacer");
    else if (!may.canTakePhotos && !may.canRecordVideo)
        panel = QStringLiteral("notAllowed");
    // Video qualities decide the switch when recording is allowed, and photo qualities otherwise.
    const QList<CaptureQuality> qualities = selectedCameraQualities(may.canRecordVideo);
    // Stopping doesn't require an idle camera, because the running recording itself makes
    // captureBusy true and the button would never work. The quality switch is shown from one
    // quality on but can be used only from two.
    QVariantMap controls{
        {QStringLiteral("panel"), panel},
        {QStringLiteral("recordingState"), enumName(state.recordingState)},
        {QStringLiteral("recordBusy"), blockingCommand()},
        {QStringLiteral("recordShown"), may.canRecordVideo},
        {QStringLiteral("recordStartEnabled"), may.canRecordVideo && enabled && !captureBusy},
        {QStringLiteral("recordStopEnabled"), may.canRecordVideo && enabled},
        {QStringLiteral("photoShown"), may.canTakePhotos},
        {QStringLiteral("photoEnabled"), may.canTakePhotos && enabled && !captureBusy && !blockingCommand()},
        {QStringLiteral("ignoreInput"), busy() && !blockingCommand()},
        {QStringLiteral("switchShown"), may.canSelectWebcam && current->cameras.size() >= 2},
        {QStringLiteral("switchEnabled"), enabled && !captureBusy && !busy()},
        {QStringLiteral("qualityShown"), !qualities.isEmpty()},
        {QStringLiteral("qualityActive"),
         pickCaptureQuality(qualities, highQuality_) == CaptureQuality::high},
        {QStringLiteral("qualityEnabled"), qualities.size() >= 2 && enabled && !captureBusy && !busy()},
        {QStringLiteral("mirrorActive"), current->mirror},
        {QStringLiteral("cameraName"), state.selectedCameraName},
        {QStringLiteral("infoLine"), text(TextKey::liveStreamInfo, state.previewFps, state.previewHeight,
                                          remotePhaseText(), state.previewWidth)},
        {QStringLiteral("caption"),
         text(state.recordingState == WebcamRecordingState::recording ? TextKey::liveRecording
                                                                      : TextKey::liveLive)},
    };
    showViewedRecordDetails(controls);
    return controls;
}

QVariantList RemoteLiveModel::cameraChoices() const {
    QVariantList choices;
    if (const OutgoingWebcamSession* current = session())
        for (const CameraDescriptor& camera : current->cameras)
            choices.append(
                QVariantMap{{QStringLiteral("id"), camera.id},
                            {QStringLiteral("label"), camera.name},
                            {QStringLiteral("selected"), camera.id == current->state.selectedCameraId}});
    return choices;
}

// The quality is chosen from the list for this kind, as a camera may offer different ones for
// photos and videos. It is fixed before the command runs, so a later change of the switch doesn't
// affect this capture.
QCoro::Task<void> RemoteLiveModel::capture(RecordKind kind) {
    const bool video = kind == RecordKind::video;
    const CaptureQuality quality = pickCaptureQuality(selectedCameraQualities(video), highQuality_);
    const auto request = [this, kind, quality] { return services_.requestRemoteCapture(kind, quality); };
    co_await runCommand(request, true, commandFailed);
}

void RemoteLiveModel::takePhoto() {
    if (!session() || busy())
        return;
    // The page leaves any record being viewed first, so the user sees the live picture while
    // capturing.
    backToLive();
    capture(RecordKind::photo);
}

void RemoteLiveModel::startRecording() {
    if (!session() || busy())
        return;
    backToLive();
    capture(RecordKind::video);
}

void RemoteLiveModel::stopRecording() {
    runCommand([this] { return services_.sendStopVideoCommand(); }, true, commandFailed);
}

void RemoteLiveModel::switchWebcam(const QString& cameraId) {
    const OutgoingWebcamSession* current = session();
    if (!current || cameraId.isEmpty() || cameraId == current->state.selectedCameraId)
        return;
    runCommand([this, cameraId] { return services_.sendSelectCameraCommand(cameraId); }, true, commandFailed);
}

QCoro::Task<void> RemoteLiveModel::sendHighQuality(bool value) {
    return services_.sendSetPreviewCommand(value);
}

// Stored under the device's fingerprint, where applyDevicePreviewPrefs finds it at the next
// session.
void RemoteLiveModel::storeHighQuality(bool value) {
    persistence_.saveDeviceHighQuality(device_.fingerprint, value);
}

QString RemoteLiveModel::commandFallbackCode() const {
    return commandFailed;
}

// Needs only a session, not enabled controls, and doesn't go through runCommand. The new value is
// applied to the running session and saved for the device's next one.
void RemoteLiveModel::toggleMirror() {
    const OutgoingWebcamSession* current = session();
    if (!current)
        return;
    const bool mirror = !current->mirror;
    services_.setControllerPreviewMirror(mirror);
    persistence_.saveDevicePreviewMirror(device_.fingerprint, mirror);
}

QStringList RemoteLiveModel::artifactIds() const {
    const OutgoingWebcamSession* current = session();
    return current ? QStringList(current->pendingArtifactIds) : QStringList();
}

std::optional<QString> RemoteLiveModel::viewedArtifactId() const {
    const OutgoingWebcamSession* current = session();
    return current ? current->viewedArtifactId : std::nullopt;
}

std::optional<QString> RemoteLiveModel::recordingArtifactId() const {
    const OutgoingWebcamSession* current = session();
    return current ? current->state.recordingArtifactId : std::nullopt;
}

WebcamRecordingState RemoteLiveModel::recordingState() const {
    const OutgoingWebcamSession* current = session();
    return current ? current->state.recordingState : WebcamRecordingState::idle;
}

// An ApiError ends here with a log line and the user sees no message. Other exceptions pass on to
// the caller.
void RemoteLiveModel::setViewedArtifact(const std::optional<QString>& artifactId) {
    try {
        services_.findControllerArtifact(artifactId);
    } catch (const ApiError& error) {
        qCWarning(logInterface).noquote() << "The record could not be shown:" << error.code();
    }
}

// The live tile comes first and is there even without a session. Each further tile joins two
// sources: the local record, which wins where it exists, and the host's descriptor, which fills
// the gaps. Progress is limited to 0 to 1 and rounded, so 0.347 becomes 0.35.
QList<StripTile> RemoteLiveModel::stripTiles() const {
    const OutgoingWebcamSession* current = session();
    QList<StripTile> tiles{StripTile::liveItem()};
    if (!current)
        return tiles;
    const SessionStateDocument& state = current->state;
    for (const QString& id : current->pendingArtifactIds) {
        const RecordEntry* record = recordOf(id);
        const ArtifactDescriptor* artifact = state.artifact(id);
        StripTile tile = recordTile(id, record);
        // With neither a record nor a descriptor, the tile starts as a requested photo until one
        // of them arrives.
        const RecordKind kind = record ? record->kind : artifact ? artifact->kind : RecordKind::photo;
        tile.video = kind == RecordKind::video;
        const bool playable = isFinishedRecord(record);
        RecordStatus status = RecordStatus::requested;
        // A record marked complete that can't be played is shown as a missing file. The host's
        // status is used only while there is no record.
        if (record)
            status = record->status == RecordStatus::complete && !playable ? RecordStatus::missingFile
                                                                           : record->status;
        else if (artifact)
            status = recordStatusOf(artifact->status);
        tile.status = enumName(status);
        tile.statusText = recordStatusLabel(status);
        if (tile.video && tile.durationText.isEmpty() && artifact && artifact->durationMs)
            tile.durationText = formatClipDuration(*artifact->durationMs);
        tile.recordingElapsedMs = state.recordingElapsedMs.value_or(0);
        static const QSet<RecordStatus> inProgress{
            RecordStatus::requested,  RecordStatus::capturing,        RecordStatus::recording,
            RecordStatus::finalizing, RecordStatus::awaitingTransfer, RecordStatus::transferring};
        // A complete status without a playable record can only come from the host's descriptor
        // here, since a local one has already become missingFile. The capture is then done there
        // but not yet here, so the tile still counts as pending.
        tile.isPending = !tile.isRecording &&
                         (inProgress.contains(status) || (status == RecordStatus::complete && !playable));
        tile.isComplete = playable;
        // Whole percentages only, so that a tile changes when its figure does.
        tile.progress =
            std::round(std::clamp(services_.transferProgress(current->sessionId, id), 0.0, 1.0) * 100) / 100;
        tiles.append(tile);
    }
    return tiles;
}

// An unfinished tile is either the running recording, where the user is asked about stopping it,
// or one that may be in transfer. The id is taken by value because it must outlast the waits in
// the coroutine.
QCoro::Task<void> RemoteLiveModel::selectUnfinished(QString artifactId) {
    const OutgoingWebcamSession* current = session();
    if (!current)
        co_return;
    if (current->state.recordingState == WebcamRecordingState::recording &&
        current->state.recordingArtifactId == artifactId) {
        const auto stop = [this] { stopRecording(); };
        co_await confirmStopRecording(artifactId, stop);
        co_return;
    }
    co_await cancelTransfer(artifactId);
}

QCoro::Task<void> RemoteLiveModel::cancelTransfer(QString artifactId) {
    const OutgoingWebcamSession* current = session();
    const RecordEntry* record = recordOf(artifactId);
    const ArtifactDescriptor* artifact = current ? current->state.artifact(artifactId) : nullptr;
    const auto moving = [](RecordStatus status) {
        return status == RecordStatus::awaitingTransfer || status == RecordStatus::transferring;
    };
    // Either source is enough: a record still in the capturing status with a descriptor already
    // transferring leads to the question. If neither is waiting or moving, nothing happens.
    if (!(record && moving(record->status)) && !(artifact && moving(recordStatusOf(artifact->status))))
        co_return;
    const Visit visit = this->visit();
    QPointer<RemoteLiveModel> self(this);
    const bool confirmed =
        co_await confirm(TextKey::confirmCancelTransferTitle, TextKey::confirmCancelTransferMessage);
    // Asked again after the question, since closing the page also answers it and the transfer must
    // then go on.
    if (!self || !confirmed || !this->current(visit))
        co_return;
    std::exception_ptr failure;
    try {
        co_await services_.cancelRemoteArtifactTransfer(artifactId);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is reported only on the page where the user asked for the cancelling. If that
    // visit is over, it is dropped without a message.
    if (failure && self && this->current(visit)) {
        const QString code = failureCode(failure, commandFailed);
        qCWarning(logInterface).noquote() << "Cancelling the transfer failed:" << code;
        Q_EMIT errorShown(text(TextKey::errorWebcamCommandFailed, code));
    }
}
