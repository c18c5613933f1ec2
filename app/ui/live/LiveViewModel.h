#pragma once

#include "i18n/Translations.h"
#include "session/model/WebcamRecordingState.h"
#include "ui/live/LiveRules.h"
#include "ui/live/LiveServices.h"
#include "ui/live/LiveStripModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class SettingsNotifier;

// What both live screens share over their own session: full screen and the overlay, the captures
// strip with its selection, swipe and enable rules, the viewed record and its video player, the
// one-at-a-time commands with their busy flags, and the confirmations the page asks for. A screen is
// "open" between open and dispose; whatever resumes after a wait checks that the same visit is still
// open before it changes anything. Everything runs on the UI thread.
class LiveViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)
    Q_PROPERTY(bool overlaysVisible READ overlaysVisible NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool blockingCommand READ blockingCommand NOTIFY changed)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(bool recordSelected READ recordSelected NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* strip READ strip CONSTANT)
    Q_PROPERTY(bool stripShown READ stripShown NOTIFY changed)
    Q_PROPERTY(int stripSelectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)
    Q_PROPERTY(QVariantMap controls READ controls NOTIFY changed)
    Q_PROPERTY(QString playerSource READ playerSource NOTIFY changed)
    Q_PROPERTY(QString playerRecordId READ playerRecordId NOTIFY changed)
    Q_PROPERTY(QString playerFailedRecordId READ playerFailedRecordId NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
    Q_PROPERTY(QVariantList cameraChoices READ cameraChoices NOTIFY changed)

public:
    LiveViewModel(LiveServices& services, SettingsNotifier& settings, QObject* parent = nullptr);
    ~LiveViewModel() override;

    bool isOpen() const { return visit_ != nullptr; }
    virtual QString title() const = 0;
    bool fullscreen() const { return fullscreen_; }
    bool overlaysVisible() const { return overlaysVisible_; }
    bool busy() const { return busy_; }
    bool blockingCommand() const { return blockingCommand_; }
    virtual bool hasSession() const = 0;
    virtual bool ended() const = 0;
    bool recordSelected() const { return hasSession() && viewedArtifactId().has_value(); }
    LiveStripModel* strip() { return &strip_; }
    bool stripShown() const { return hasSession() && !artifactIds().isEmpty() && !ended(); }
    int selectedIndex() const {
        return hasSession() ? stripSelectedIndex(artifactIds(), viewedArtifactId()) : 0;
    }
    // In full screen over a viewed record: its position among the session's records ("2 / 5").
    QString positionText() const;
    // What the picture area shows: kind ("message", "live", "photo", "video"), text, isError,
    // showProgress, endedIcon, mediaPath, mirrored, reconnecting, backToLive.
    virtual QVariantMap preview() const = 0;
    // What the control panel, the overlay controls and the quick options show and allow.
    virtual QVariantMap controls() const = 0;
    const QString& playerSource() const { return playerSource_; }
    QString playerRecordId() const { return playerRecordId_.value_or(QString()); }
    QString playerFailedRecordId() const { return playerFailedRecordId_.value_or(QString()); }
    QString confirmTitle() const { return confirm_ ? text(confirm_->first) : QString(); }
    QString confirmMessage() const { return confirm_ ? text(confirm_->second) : QString(); }
    // The webcams to choose from: {id, label, selected}.
    virtual QVariantList cameraChoices() const = 0;

    // Full screen as the page asks for it; the window follows through windowFullscreenRequested.
    Q_INVOKABLE void setFullscreen(bool enable);
    // The window entered or left full screen by itself.
    Q_INVOKABLE void followWindowFullscreen(bool entered);
    Q_INVOKABLE void toggleOverlays();
    Q_INVOKABLE void fling(double velocity);
    Q_INVOKABLE void selectStripItem(int index);
    Q_INVOKABLE void backToLive();
    // The record preview shows a video record without a ready player.
    Q_INVOKABLE void openRecordPlayer();
    // The page's player finished loading playerSource (or failed to) for that record.
    Q_INVOKABLE void playerLoaded(const QString& recordId, bool ok);
    Q_INVOKABLE void answerConfirm(bool confirmed);
    // The page's video output: the live picture goes to its sink. When the output goes, the picture
    // stays with an output attached after it.
    Q_INVOKABLE void attachVideoSink(QObject* sink);
    // The page goes: ends what it started.
    Q_INVOKABLE virtual void dispose();
    // The user's commands; each screen sends them to its own session.
    Q_INVOKABLE virtual void tryAgain() = 0;
    Q_INVOKABLE virtual void takePhoto() = 0;
    Q_INVOKABLE virtual void startRecording() = 0;
    Q_INVOKABLE virtual void stopRecording() = 0;
    Q_INVOKABLE virtual void switchWebcam(const QString& cameraId) = 0;
    Q_INVOKABLE virtual void toggleMirror() = 0;
    // The capture quality: the session takes it first, then the screen keeps and stores it; a refusal
    // leaves both as they were.
    Q_INVOKABLE void setHighQuality(bool value);
    bool highQuality() const { return highQuality_; }

    // The close button and a back request; yields whether the page closed.
    virtual QCoro::Task<bool> requestClose() = 0;
    Q_INVOKABLE void close();

    int selectionGeneration() const { return selectionGeneration_; }
    int playerGeneration() const { return playerGeneration_; }

Q_SIGNALS:
    void changed();
    void errorShown(const QString& message);
    void infoShown(const QString& message);
    void windowFullscreenRequested(bool fullscreen);
    // The page closes; code is empty when the Webcam tab shows nothing, else message is its text.
    void pageClosed(const QString& code, const QString& message);
    void confirmAnswered(bool confirmed);

protected:
    using Visit = std::shared_ptr<int>;

    // The session's view, from the page's slot.
    virtual QStringList artifactIds() const = 0;
    virtual std::optional<QString> viewedArtifactId() const = 0;
    virtual std::optional<QString> recordingArtifactId() const = 0;
    virtual WebcamRecordingState recordingState() const = 0;
    virtual void setViewedArtifact(const std::optional<QString>& artifactId) = 0;
    virtual QList<StripTile> stripTiles() const = 0;
    // A chosen strip item that is not a finished record (index ≥ 1).
    virtual QCoro::Task<void> selectUnfinished(QString artifactId) = 0;
    // The quality change sent to the session, and stored once it took it.
    virtual QCoro::Task<void> sendHighQuality(bool value) = 0;
    virtual void storeHighQuality(bool value) = 0;
    // The code a failed command of this screen shows when it has none of its own.
    virtual QString commandFallbackCode() const = 0;

    // A status in the picture area.
    static QVariantMap statusMessage(const QString& text, bool isError, bool showProgress,
                                     bool endedIcon = false);

    // Starts a visit; the old one, if any, is forgotten.
    Visit beginVisit();
    bool current(const Visit& visit) const { return visit && visit == visit_; }
    const Visit& visit() const { return visit_; }
    // Publishes a change of the page and rebuilds the strip.
    void publish();
    void setBusy(bool busy, bool blocking);

    // Asks the page's confirmation; false when declined or when the page went meanwhile.
    QCoro::Task<bool> confirm(TextKey title, TextKey message);
    // Runs one command with the busy flags: a second while one runs is dropped; a failure shows
    // "Webcam command failed" with its code (`fallbackCode` for a failure without one).
    QCoro::Task<void> runCommand(std::function<QCoro::Task<void>()> action, bool blocking,
                                 QString fallbackCode);
    QCoro::Task<void> confirmStopRecording(QString artifactId, std::function<void()> stop);
    QCoro::Task<void> selectFinished(QString artifactId);
    void releaseRecordPlayer();
    const RecordEntry* recordOf(const QString& id) const;
    QString recordPath(const RecordEntry& record) const;
    QVariantMap recordPreview(const RecordEntry& record, bool mirrored) const;
    // The shared part of a tile of an artifact: its record's files and texts.
    StripTile recordTile(const QString& artifactId, const RecordEntry* record) const;
    // While a record of the strip is viewed, the panel's three lines under the buttons describe it
    // (title, size and date, kind and webcam) in place of the camera and the stream.
    void showViewedRecordDetails(QVariantMap& controls) const;
    void leaveWindowFullscreen();

    LiveServices& services_;
    SettingsNotifier& settings_;
    bool highQuality_ = false;

private:
    QCoro::Task<void> runSelection(int index);
    QCoro::Task<void> loadRecordPlayer(QString recordId, int generation);
    QCoro::Task<void> closeFromButton();
    QCoro::Task<void> changeQuality(bool value);
    void detachVideoSink(const QObject* sink);

    Visit visit_;
    // Compared only, never used: it is cleared when that sink is destroyed.
    const QObject* videoSink_ = nullptr;
    LiveStripModel strip_;
    bool fullscreen_ = false;
    bool overlaysVisible_ = true;
    bool busy_ = false;
    bool blockingCommand_ = false;
    int selectionGeneration_ = 0;
    int playerGeneration_ = 0;
    QString playerSource_;
    std::optional<QString> playerRecordId_, playerFailedRecordId_, openingRecordId_;
    std::optional<std::pair<TextKey, TextKey>> confirm_;
};
