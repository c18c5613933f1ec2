#pragma once

#include "HostSessionFixture.h"
#include "TestSessionEngine.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/controller/OutgoingSessionEngine.h"

#include <QHash>
#include <QList>
#include <memory>

// The rest of a controller installation as its side of the session engine sees it: our server's port,
// a small preview, and the records' operations recorded instead of stored.
class TestOutgoingContext : public OutgoingSessionContext {
public:
    std::optional<int> serverPort() const override { return port; }
    PreviewPreference preferredPreview(const QString&) const override {
        return TestController::smallPreview();
    }
    PreviewPreference previewFor(bool highQuality, WebcamPreviewCodec, WebcamFrameRate) const override {
        PreviewPreference preview = TestController::smallPreview();
        // Still small, but the host can tell the two apart.
        if (highQuality)
            preview = {640, 360, preview.codec, preview.frameRate};
        return preview;
    }
    QString placeholderCameraLabel() const override { return QStringLiteral("Webcam 1"); }
    QCoro::Task<void> recordsReady() override { co_return; }
    QCoro::Task<void> createRequestedRecord(Device host, QString artifactId, RecordKind, CaptureQuality,
                                            QString webcamName) override {
        requested.append({artifactId, host.alias + u'/' + webcamName});
        co_return;
    }
    QCoro::Task<void> failRecord(QString artifactId, QString code) override {
        failed.insert(artifactId, code);
        co_return;
    }
    QCoro::Task<void> syncRemoteArtifactStatus(RemoteArtifactSession&,
                                               ArtifactDescriptor descriptor) override {
        mirrored.append(descriptor.artifactId);
        co_return;
    }
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString, QString artifactId) override {
        canceled.append(artifactId);
        co_return cancelResult;
    }

    std::optional<int> port;
    QList<QPair<QString, QString>> requested; // artifact id, host alias "/" camera name
    QHash<QString, QString> failed;
    QList<QString> mirrored;
    QList<QString> canceled;
    ArtifactTransferCancelResult cancelResult = ArtifactTransferCancelResult::canceled;
};

// A real host (the fixture it builds on) and, in the same process, a controller installation of real
// parts viewing it through its own side of the session engine and its own server on 127.0.0.1.
class OutgoingSessionFixture : public HostSessionFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    OutgoingSessionEngine& side() { return *side_; }
    WebcamSessionNotifier& controllerEngine() { return controllerSide->engine; }
    const OutgoingWebcamSession* outgoing() const { return controllerSide->engine.outgoing(); }
    // The host as the controller knows it.
    Device hostDevice() const;
    // Starts a session on the host; the start's error, if any, goes to `failure`.
    std::optional<OutgoingWebcamSession> startNow(QString* failure = nullptr);
    // Starts a session and waits until both sides preview and a frame was shown.
    bool startPreviewing();
    // A session in the slot that no host backs: its host is reached at `port` (nothing listens there
    // unless the test says so), its state says previewing at revision 5.
    OutgoingWebcamSession placeSyntheticSession(int port);

    OutgoingSessionLimits controllerLimits;
    FavoriteDevicesNotifier controllerFavorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    std::unique_ptr<TestSessionEngine> controllerSide;
    TestOutgoingContext outgoingContext;
    std::unique_ptr<SessionRoutes> controllerRoutes;
    std::unique_ptr<HttpsServer> controllerServer;
    std::unique_ptr<OutgoingSessionEngine> side_;
};
