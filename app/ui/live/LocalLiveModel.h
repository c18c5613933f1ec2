#pragma once

#include "core/QmlSingleton.h"
#include "ui/live/LiveViewModel.h"

#include <QQmlEngine>

// The live screen of this computer's own webcam (the QML singleton LocalLive): runs the local session,
// takes photos and records videos straight into the records, switches webcams, sets the capture
// quality and the mirror, and shows the visit's captures in the strip.
class LocalLiveModel : public LiveViewModel, public QmlSingleton<LocalLiveModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(LocalLive)
    QML_SINGLETON
    Q_PROPERTY(bool starting READ starting NOTIFY changed)

public:
    using LiveViewModel::LiveViewModel;

    // Opens the screen for this computer under its shown name.
    Q_INVOKABLE void open(const QString& deviceAlias);

    QString title() const override;
    bool hasSession() const override { return session() != nullptr; }
    bool ended() const override { return closing_; }
    QVariantMap preview() const override;
    QVariantMap controls() const override;
    QVariantList cameraChoices() const override;
    bool starting() const { return starting_; }

    // The page's wording of a camera's code.
    static QString cameraErrorText(const std::optional<QString>& code);

    void tryAgain() override;
    void takePhoto() override;
    void startRecording() override;
    void stopRecording() override;
    void switchWebcam(const QString& cameraId) override;
    void toggleMirror() override;
    void dispose() override;
    QCoro::Task<bool> requestClose() override;

    QCoro::Task<void> startLocalPreview();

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
    const LocalWebcamSession* session() const;
    QList<CaptureQuality> qualities(bool video) const;
    bool controlsEnabled() const;
    QCoro::Task<void> restartLocalPreview();

    QString deviceAlias_;
    bool starting_ = true;
    std::optional<QString> errorCode_;
    bool closing_ = false;
};
