/*
 * Turns page input and service changes into state that is published in one step: the strip is
 * rebuilt, then changed() makes QML read the properties again. Slow work runs in coroutines that
 * take the visit token and a QPointer before they wait and compare them after it. Two counters do
 * the same on a smaller scale, one for selections and one for the video player, so that a late
 * answer cannot undo a newer choice. Derived screens supply the session's data and are called back
 * through the virtual methods.
 */
#include "ui/live/LiveViewModel.h"

#include "core/SettingsNotifier.h"
#include "core/wire/EnumNames.h"
#include "i18n/AppLocale.h"
#include "ui/Loggers.h"
#include "ui/records/RecordListModel.h"
#include "ui/records/RecordTexts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

LiveViewModel::LiveViewModel(LiveServices& services, SettingsNotifier& settings, QObject* parent)
    : QObject(parent)
    , services_(services)
    , settings_(settings)
    , strip_(this) {
    // A change in the services goes the same way as a local one, so tiles and properties are
    // always refreshed together.
    connect(&services_, &LiveServices::changed, this, &LiveViewModel::publish);
}

LiveViewModel::~LiveViewModel() = default;

LiveViewModel::Visit LiveViewModel::beginVisit() {
    // The pointer itself is the token; the number in it is not read. A coroutine's copy keeps the
    // old block alive, so a new visit cannot get the same address and be taken for the old one.
    visit_ = std::make_shared<int>(0);
    fullscreen_ = false;
    overlaysVisible_ = true;
    busy_ = blockingCommand_ = false;
    confirm_.reset();
    releaseRecordPlayer();
    // The quality the user last chose in the settings; each page refines it.
    highQuality_ = settings_.state().highQuality;
    return visit_;
}

void LiveViewModel::publish() {
    // The strip comes first, so that handlers of changed() find it already up to date.
    strip_.setTiles(stripShown() ? stripTiles() : QList<StripTile>{});
    Q_EMIT changed();
}

void LiveViewModel::setBusy(bool busy, bool blocking) {
    // Both flags are set before publishing because recordTile reads busy_ to enable the tiles.
    busy_ = busy;
    blockingCommand_ = blocking;
    publish();
}

QString LiveViewModel::positionText() const {
    if (!fullscreen_ || !recordSelected() || !stripShown())
        return {};
    // Strip index 0 is the live item and is not in artifactIds(), so a record's index is already
    // its position counted from 1.
    return QString::number(selectedIndex()) + QStringLiteral(" / ") + QString::number(artifactIds().size());
}

void LiveViewModel::setFullscreen(bool enable) {
    if (!isOpen() || enable == fullscreen_)
        return;
    Q_EMIT windowFullscreenRequested(enable);
    // Once this is set, the window's own report of the same state through followWindowFullscreen
    // changes nothing.
    fullscreen_ = enable;
    if (enable)
        overlaysVisible_ = true;
    publish();
}

void LiveViewModel::followWindowFullscreen(bool entered) {
    if (!isOpen() || entered == fullscreen_)
        return;
    // No request is emitted here: the window is already in this state.
    fullscreen_ = entered;
    if (entered)
        overlaysVisible_ = true;
    publish();
}

// Does not publish; dispose, which calls it, emits changed() once all its state is cleared.
void LiveViewModel::leaveWindowFullscreen() {
    if (fullscreen_)
        Q_EMIT windowFullscreenRequested(false);
    fullscreen_ = false;
}

void LiveViewModel::toggleOverlays() {
    overlaysVisible_ = !overlaysVisible_;
    publish();
}

void LiveViewModel::fling(double velocity) {
    if (!hasSession() || ended())
        return;
    const std::optional<int> target =
        flingTarget(artifactIds(), selectedIndex(), velocity,
                    [this](const QString& id) { return isFinishedRecord(recordOf(id)); });
    // Goes through the normal selection, so a swipe meets the same enable rules as a click.
    if (target)
        selectStripItem(*target);
}

void LiveViewModel::selectStripItem(int index) {
    runSelection(index);
}

QCoro::Task<void> LiveViewModel::runSelection(int index) {
    // Row 0 is live, so valid indexes run from 0 to ids.size() inclusive: with 3 records, index 3
    // is ids[2].
    const QStringList ids = artifactIds();
    if (!hasSession() || ended() || index < 0 || index > ids.size() ||
        !isStripItemEnabled(ids, busy_, index, recordingArtifactId(), recordingState()))
        co_return;
    if (index == 0) {
        backToLive();
        co_return;
    }
    const QString id = ids[index - 1];
    // A capture still being recorded takes the unfinished path even if its record already counts
    // as finished.
    if (isFinishedRecord(recordOf(id)) &&
        !(recordingState() == WebcamRecordingState::recording && recordingArtifactId() == id)) {
        co_await selectFinished(id);
        co_return;
    }
    co_await selectUnfinished(id);
}

QCoro::Task<void> LiveViewModel::selectFinished(QString artifactId) {
    const Visit visit = visit_;
    QPointer<LiveViewModel> self(this);
    // Only the latest selection may take effect. If B is chosen while A is being checked, A
    // resumes with 1 against a counter of 2 and stops.
    const int generation = ++selectionGeneration_;
    const bool available = co_await services_.checkRecordMediaAvailable(artifactId);
    if (!self || !available || !current(visit) || selectionGeneration_ != generation)
        co_return;
    // Choosing the record already viewed keeps its player; another record needs the old player
    // gone first.
    if (viewedArtifactId() != artifactId) {
        releaseRecordPlayer();
        setViewedArtifact(artifactId);
    }
    publish();
    // A video's player opens when its preview asks for it (openRecordPlayer), which also retries one
    // that failed before: the release above cleared the failure.
}

void LiveViewModel::backToLive() {
    // Makes a media check still under way stale, or it would switch back to its record afterwards.
    ++selectionGeneration_;
    releaseRecordPlayer();
    if (hasSession())
        setViewedArtifact(std::nullopt);
    publish();
}

// Forgets the player in every state: ready, opening or failed. The new generation also turns away
// a load still waiting. It does not publish, so callers do that once their own changes are made.
void LiveViewModel::releaseRecordPlayer() {
    ++playerGeneration_;
    playerSource_.clear();
    playerRecordId_.reset();
    playerFailedRecordId_.reset();
    openingRecordId_.reset();
}

void LiveViewModel::openRecordPlayer() {
    const std::optional<QString> viewed = viewedArtifactId();
    if (!isOpen() || !hasSession() || !viewed)
        return;
    const RecordEntry* record = recordOf(*viewed);
    if (!isFinishedRecord(record) || record->kind != RecordKind::video)
        return;
    // A ready player or an open under way for the record stays; a failed one waits for a new selection.
    if (playerRecordId_ == viewed || openingRecordId_ == viewed || playerFailedRecordId_ == viewed)
        return;
    releaseRecordPlayer();
    // Set after the release, which clears it. The generation passed on is likewise the one the
    // release has just raised.
    openingRecordId_ = viewed;
    loadRecordPlayer(*viewed, playerGeneration_);
}

QCoro::Task<void> LiveViewModel::loadRecordPlayer(QString recordId, int generation) {
    const Visit visit = visit_;
    QPointer<LiveViewModel> self(this);
    const bool available = co_await services_.checkRecordMediaAvailable(recordId);
    // The ids alone are not enough: if the same record was released and opened again during the
    // wait, they match and only the generation differs.
    if (!self || !current(visit) || generation != playerGeneration_ || openingRecordId_ != recordId ||
        viewedArtifactId() != recordId)
        co_return; // stale: a newer selection or release took over
    // Looked up again after the wait, as the record may have gone meanwhile.
    const RecordEntry* record = recordOf(recordId);
    if (!available || !record) {
        qCWarning(logInterface) << "Record media unavailable";
        openingRecordId_.reset();
        playerFailedRecordId_ = recordId;
        publish();
        co_return;
    }
    // The page's player loads the file and answers with playerLoaded.
    playerSource_ = recordPath(*record);
    // openingRecordId_ stays set until playerLoaded, so repeated requests from the preview do not
    // start a second load.
    publish();
}

void LiveViewModel::playerLoaded(const QString& recordId, bool ok) {
    // An answer for a record no longer being opened or viewed is dropped.
    if (openingRecordId_ != recordId || viewedArtifactId() != recordId)
        return;
    openingRecordId_.reset();
    if (ok) {
        playerRecordId_ = recordId;
        playerFailedRecordId_.reset();
    } else {
        qCWarning(logInterface) << "Record video could not be initialized";
        playerSource_.clear();
        playerRecordId_.reset();
        // Remembered so that openRecordPlayer does not try the same file again on the next
        // request.
        playerFailedRecordId_ = recordId;
    }
    publish();
}

QCoro::Task<bool> LiveViewModel::confirm(TextKey title, TextKey message) {
    const Visit visit = visit_;
    QPointer<LiveViewModel> self(this);
    confirm_ = std::pair(title, message);
    publish();
    // Waits for the signal that answerConfirm or dispose emits. After dispose the visit no longer
    // matches, so the result is false.
    const bool confirmed = co_await qCoro(this, &LiveViewModel::confirmAnswered);
    co_return self&& current(visit) && confirmed;
}

void LiveViewModel::answerConfirm(bool confirmed) {
    if (!confirm_)
        return;
    // Cleared before the signal, because the resumed coroutine may ask its next question at once.
    // A second click then finds nothing to answer.
    confirm_.reset();
    publish();
    Q_EMIT confirmAnswered(confirmed);
}

// The callers drop the returned task: QCoro starts it at once and it runs on by itself. The action
// is taken by value, so its captures live in the coroutine's frame for the whole wait.
QCoro::Task<void> LiveViewModel::runCommand(std::function<QCoro::Task<void>()> action, bool blocking,
                                            QString fallbackCode) {
    if (busy_)
        co_return;
    const Visit visit = visit_;
    QPointer<LiveViewModel> self(this);
    setBusy(true, blocking);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    // The busy flags are left alone here: beginVisit has reset them, and they may now belong to a
    // command of the new visit.
    if (!self || !current(visit))
        co_return;
    if (failure) {
        const QString code = failureCode(failure, fallbackCode);
        qCWarning(logInterface).noquote() << "Webcam command failed:" << code;
        Q_EMIT errorShown(text(TextKey::errorWebcamCommandFailed, code));
    }
    setBusy(false, false);
}

QCoro::Task<void> LiveViewModel::confirmStopRecording(QString artifactId, std::function<void()> stop) {
    QPointer<LiveViewModel> self(this);
    const bool confirmed =
        co_await confirm(TextKey::confirmStopRecordingTitle, TextKey::confirmStopRecordingMessage);
    // The recording can end, or another can start, while the question is open, so the answer
    // counts only for the capture it was asked about.
    if (self && confirmed && recordingState() == WebcamRecordingState::recording &&
        recordingArtifactId() == artifactId)
        stop();
}

void LiveViewModel::setHighQuality(bool value) {
    if (value != highQuality_)
        runCommand([this, value] { return changeQuality(value); }, false, commandFallbackCode());
}

QCoro::Task<void> LiveViewModel::changeQuality(bool value) {
    const Visit visit = visit_;
    QPointer<LiveViewModel> self(this);
    // A refusal throws past the two assignments below and reaches runCommand, which shows the
    // error.
    co_await sendHighQuality(value);
    if (!self || !current(visit))
        co_return;
    highQuality_ = value;
    storeHighQuality(value);
}

// Builds the "message" kind of the preview map; a derived screen returns it from preview().
QVariantMap LiveViewModel::statusMessage(const QString& text, bool isError, bool showProgress,
                                         bool endedIcon) {
    return {{QStringLiteral("kind"), QStringLiteral("message")},
            {QStringLiteral("text"), text},
            {QStringLiteral("isError"), isError},
            {QStringLiteral("showProgress"), showProgress},
            {QStringLiteral("endedIcon"), endedIcon}};
}

void LiveViewModel::attachVideoSink(QObject* sink) {
    videoSink_ = sink;
    // Asked by name, so that the screens' code does not link Qt Multimedia (see VideoSinkModule).
    services_.showLivePicture(sink && sink->inherits("QVideoSink") ? sink : nullptr);
    // The output's sink goes with the output. Watching it here rather than from the page's teardown
    // also holds when the window ends at exit, where the page's items outlive this model.
    if (sink)
        connect(sink, &QObject::destroyed, this, [this, sink] { detachVideoSink(sink); });
}

void LiveViewModel::detachVideoSink(const QObject* sink) {
    // The two layouts swap their outputs in no set order: only the output still shown lets go.
    if (sink != videoSink_)
        return;
    videoSink_ = nullptr;
    services_.showLivePicture(nullptr);
}

void LiveViewModel::close() {
    closeFromButton();
}

QCoro::Task<void> LiveViewModel::closeFromButton() {
    co_await requestClose();
}

// Ends the visit before the open question is answered, so that the coroutines resumed by that
// signal see a stale token. A second call does nothing.
void LiveViewModel::dispose() {
    if (!isOpen())
        return;
    ++selectionGeneration_;
    releaseRecordPlayer();
    leaveWindowFullscreen();
    visit_.reset();
    strip_.setTiles({});
    // A confirmation still asked ends as declined.
    if (confirm_) {
        confirm_.reset();
        Q_EMIT confirmAnswered(false);
    }
    Q_EMIT changed();
}

// Null when there is no such record. The entry belongs to the services, so look it up again after
// a wait.
const RecordEntry* LiveViewModel::recordOf(const QString& id) const {
    return services_.findRecord(id);
}

QString LiveViewModel::recordPath(const RecordEntry& record) const {
    return record.mediaFileName ? services_.recordFile(*record.mediaFileName) : QString();
}

// Outside full screen the controls are always visible; in full screen they follow the overlay. The
// way back to live is offered outside full screen only.
QVariantMap LiveViewModel::recordPreview(const RecordEntry& record, bool mirrored) const {
    return {{QStringLiteral("kind"),
             record.kind == RecordKind::video ? QStringLiteral("video") : QStringLiteral("photo")},
            {QStringLiteral("recordId"), record.id},
            {QStringLiteral("mediaPath"), recordPath(record)},
            {QStringLiteral("mirrored"), mirrored},
            {QStringLiteral("backToLive"), !fullscreen_},
            {QStringLiteral("controlsVisible"), !fullscreen_ || overlaysVisible_}};
}

// Overwrites three entries the caller has already put in the map, so it must be called after they
// are filled in. Without a viewed record they stay as they are.
void LiveViewModel::showViewedRecordDetails(QVariantMap& controls) const {
    const std::optional<QString> viewed = hasSession() ? viewedArtifactId() : std::nullopt;
    const RecordEntry* record = viewed ? recordOf(*viewed) : nullptr;
    if (!record)
        return;
    QString kind = recordKindLabel(*record);
    if (record->webcamName)
        kind += QStringLiteral(" • ") + *record->webcamName;
    controls.insert(QStringLiteral("cameraName"), recordTitle(*record));
    controls.insert(QStringLiteral("infoLine"),
                    recordSubtitle(*record, std::nullopt, languageTag(displayedAppLocale())));
    controls.insert(QStringLiteral("caption"), kind);
}

// Works without a record too: the tile then has no duration, extension or thumbnail. The status,
// its text and the progress fields are left to the derived screen's stripTiles.
StripTile LiveViewModel::recordTile(const QString& artifactId, const RecordEntry* record) const {
    StripTile tile;
    tile.artifactId = artifactId;
    tile.video = record && record->kind == RecordKind::video;
    const WebcamRecordingState state = recordingState();
    tile.recordingState = enumName(state);
    // True while stopping and finalizing as well, not just while recording.
    tile.isRecording = state != WebcamRecordingState::idle && recordingArtifactId() == artifactId;
    if (tile.video && record->durationMs)
        tile.durationText = formatClipDuration(*record->durationMs);
    if (record)
        tile.extension = fileExtensionLabel(record->mediaFileName);
    if (isFinishedRecord(record))
        tile.thumbnail = recordThumbnailSource(*record);
    // Moves from the id list to strip rows, where live is row 0: the third id has index 2 and row
    // 3.
    const int index = int(artifactIds().indexOf(artifactId)) + 1;
    tile.enabled = isStripItemEnabled(artifactIds(), busy_, index, recordingArtifactId(), state);
    return tile;
}
