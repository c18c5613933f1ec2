#pragma once

#include "core/QmlSingleton.h"
#include "ui/live/LiveViewModel.h"

#include <QQmlEngine>

class PersistenceService;

// The live screen of a paired computer's webcam (the QML singleton RemoteLive): starts or adopts the
// controller's session with the host, follows it through its phases, sends the user's commands one at
// a time, keeps the per-device mirror and quality, and closes with the code the Webcam tab shows.
class RemoteLiveModel : public LiveViewModel, public QmlSingleton<RemoteLiveModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(RemoteLive)
    QML_SINGLETON
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(QString startError READ startErrorCode NOTIFY changed)

public:
    RemoteLiveModel(LiveServices& services, SettingsNotifier& settings, PersistenceService& persistence,
                    QObject* parent = nullptr);

    // Opens the screen for the host (the paired entry's shown name, the device as last seen).
    void open(const QString& displayName, const Device& device);

    QString title() const override { return displayName_; }
    bool hasSession() const override { return session() != nullptr; }
    bool ended() const override { return ending_ || sessionEnded_; }
    QVariantMap preview() const override;
    QVariantMap controls() const override;
    QVariantList cameraChoices() const override;
    bool starting() const { return starting_; }
    QString startErrorCode() const { return startError_.value_or(QString()); }

    // The text of the session's phase, as the preview and the session line show it.
    QString remotePhaseText() const;

    void tryAgain() override;
    void takePhoto() override;
    void startRecording() override;
    void stopRecording() override;
    void switchWebcam(const QString& cameraId) override;
    void toggleMirror() override;
    void dispose() override;
    QCoro::Task<bool> requestClose() override;

    QCoro::Task<void> startRemoteSession();

protected:
    QStringList artifactIds() const override;
    std::optional<QString> viewedArtifactId() const override;
    std::optional<QString> recordingArtifactId() const override;
    WebcamRecordingState recordingState() const override;
    void setViewedArtifact(const std::optional<QString>& artifactId) override;
    QList<StripTile> stripTiles() const override;
    QCoro::Task<void> selectUnfinished(QString artifactId) override;
    QCoro::Task<void> sendHighQuality(bool value) override;
    void storeHighQuality(bool value) override;
    QString commandFallbackCode() const override;

private:
    // The outgoing slot's session when it is the host's.
    const OutgoingWebcamSession* session() const;
    void onSessionChanged();
    void onRemoteSessionEnded();
    QCoro::Task<void> closeAfterEnd(QString sessionId, std::optional<QString> code);
    void closeRemotePage(const std::optional<QString>& code);
    void applyDevicePreviewPrefs();
    bool controlsEnabled() const;
    bool isCaptureBusy() const;
    QList<CaptureQuality> selectedCameraQualities(bool video) const;
    QCoro::Task<void> capture(RecordKind kind);
    QCoro::Task<void> cancelTransfer(QString artifactId);

    PersistenceService& persistence_;
    QString displayName_;
    Device device_;
    bool starting_ = true;
    std::optional<QString> startError_;
    std::optional<QString> sessionId_;
    std::shared_ptr<CancelToken> pendingStart_;
    bool closed_ = false;
    bool ending_ = false;
    bool sessionEnded_ = false;
    std::optional<QString> prefsSessionId_, prefsCameraId_;
    bool prefsScheduled_ = false;
};
