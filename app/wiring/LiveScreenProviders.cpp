/*
 * Connects the live screens' view models to the session, record, transfer and device services held
 * by the container. A model's call goes through LiveServicesWiring, which looks up the service it
 * needs at that moment and passes the call on. In the other direction, a change in the sessions,
 * the records or the transfer progress first settles which renderer holds the page's sink and then
 * reaches the models as changed(). A local capture takes precedence over an outgoing session when
 * the picture is chosen. registerLiveViewModels has to run before the root view loads, since QML
 * finds the models through it.
 */
#include "wiring/LiveScreenProviders.h"

#include "captures/records/RecordsProviders.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "session/controller/ControllerPreviewRuntime.h"
#include "session/webrtc/PeerConnection.h"
#include "ui/devices/WebcamTabModel.h"
#include "wiring/LocalSessionProviders.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/OutgoingSessionProviders.h"
#include "wiring/ShellProviders.h"
#include "wiring/ThisDeviceProvider.h"
#include "wiring/WebcamSessionProviders.h"

#include <QPointer>

namespace {

// The live screens' services as the running program's subsystems give them. The objects are read from
// the container when used, never kept: the container disposes of them in its own order.
class LiveServicesWiring : public LiveServices {
public:
    explicit LiveServicesWiring(Container* in)
        : in_(in) {
        // The three notifiers have different types, so they are listed as base pointers to share
        // one connection. Passing `this` as the context ends the connections when this object is
        // destroyed, so the lambda cannot run on a dead one.
        for (const NotifierBase* source : std::initializer_list<const NotifierBase*>{
                 &in->read(webcamSessionProvider), &in->read(recordsProvider),
                 &in->read(transferProgressProvider)})
            connect(source, &NotifierBase::changed, this, [this] {
                // The sink moves before changed() goes out, so a listener reacting to the signal
                // finds the current renderer already attached.
                applySink();
                Q_EMIT changed();
            });
    }

    const WebcamSessionState& sessionState() const override {
        return in_->read(webcamSessionProvider).state();
    }
    const RecordEntry* findRecord(const QString& id) const override {
        return in_->read(recordsProvider).findRecord(id);
    }
    // A std::exception from the resolver becomes an empty string, so callers test for an empty
    // path instead of catching.
    QString recordFile(const QString& name) const override {
        try {
            return in_->read(recordsProvider).folder().resolveRecordFile(name);
        } catch (const std::exception&) {
            return {}; // names come from the validated store; one that does not resolve has no file
        }
    }
    double transferProgress(const QString& sessionId, const QString& artifactId) const override {
        return in_->read(transferProgressProvider).progressOfArtifact(sessionId, artifactId);
    }
    QCoro::Task<bool> checkRecordMediaAvailable(QString recordId) override {
        return in_->read(recordsProvider).checkRecordMediaAvailable(recordId);
    }
    // The local capture is asked first, and counts here once it has a renderer; otherwise the
    // outgoing session's renderer is used. A local preview of 1280 by 720 at 30 gives {1280, 720,
    // 30}. An outgoing picture of the same size gives {1280, 720, 0}, because no frame rate is
    // read from the renderer, so a caller must take 0 as not given. With neither, the result is
    // empty.
    std::optional<LivePicture> livePicture() const override {
        const WebcamSessionState& state = sessionState();
        if (state.local && state.local->runtime && state.local->runtime->capture &&
            state.local->runtime->capture->renderer) {
            const CaptureHandle& capture = *state.local->runtime->capture;
            return LivePicture{capture.previewWidth, capture.previewHeight, capture.previewFps};
        }
        if (VideoRenderer* renderer = outgoingRenderer())
            return LivePicture{renderer->videoWidth(), renderer->videoHeight(), 0};
        return std::nullopt;
    }
    // The sink is remembered even while no session has a renderer; the next change notification
    // runs applySink() again and attaches it then. A null sink detaches the picture: the current
    // renderer still holds the old sink, so applySink() goes on and sets null on it.
    void showLivePicture(QObject* sink) override {
        sink_ = sink;
        applySink();
    }

    // The parameters are taken by value, so host and cancel live in the coroutine's frame for as
    // long as the start is awaited. The token is shared, which lets the caller cancel while this
    // waits.
    QCoro::Task<QString> startOutgoingSession(Device host, std::shared_ptr<CancelToken> cancel) override {
        const OutgoingWebcamSession session =
            co_await in_->read(outgoingSessionProvider).start().startOutgoingSession(host, cancel);
        co_return session.sessionId;
    }
    QCoro::Task<bool> stopOutgoingSession(QString sessionId) override {
        return in_->read(outgoingSessionProvider).stopOutgoingSession(sessionId);
    }
    QCoro::Task<void> endOutgoingSession(bool notifyHost) override {
        OutgoingSessionEnd end;
        end.notifyHost = notifyHost;
        return in_->read(outgoingSessionProvider).endOutgoingSession(end);
    }
    QCoro::Task<bool> probeDevice(Device device) override {
        return in_->read(nearbyDevicesProvider).probeDevice(device);
    }
    QCoro::Task<void> requestRemoteCapture(RecordKind kind, CaptureQuality quality) override {
        // A video kind becomes startVideo and any other kind takePhoto; the kind itself is sent
        // along as well, so the two agree.
        const WebcamCommandName name =
            kind == RecordKind::video ? WebcamCommandName::startVideo : WebcamCommandName::takePhoto;
        co_await in_->read(outgoingSessionProvider).commands().requestRemoteCapture(name, kind, quality);
    }
    QCoro::Task<void> sendStopVideoCommand() override {
        co_await in_->read(outgoingSessionProvider).commands().sendStopVideoCommand();
    }
    QCoro::Task<void> sendSelectCameraCommand(QString cameraId) override {
        co_await in_->read(outgoingSessionProvider).commands().sendSelectCameraCommand(cameraId);
    }
    QCoro::Task<void> sendSetPreviewCommand(bool highQuality) override {
        co_await in_->read(outgoingSessionProvider).commands().sendSetPreviewCommand(highQuality);
    }
    void setControllerPreviewMirror(bool mirror) override {
        in_->read(outgoingSessionProvider).commands().setControllerPreviewMirror(mirror);
    }
    void findControllerArtifact(const std::optional<QString>& artifactId) override {
        in_->read(outgoingSessionProvider).commands().findControllerArtifact(artifactId);
    }
    QCoro::Task<void> cancelRemoteArtifactTransfer(QString artifactId) override {
        co_await in_->read(outgoingSessionProvider).commands().cancelRemoteArtifactTransfer(artifactId);
    }

    // The port is read at each start, so a session started after the port has changed gets the new
    // one.
    QCoro::Task<void> startLocalSession() override {
        co_await in_->read(localSessionProvider)
            .startLocalSession(in_->read(thisDeviceProvider).state().port);
    }
    QCoro::Task<void> stopLocalSession() override {
        return in_->read(localSessionProvider).stopLocalSession();
    }
    QCoro::Task<void> takeLocalPhoto(CaptureQuality quality) override {
        co_await in_->read(localSessionProvider).takeLocalPhoto(quality);
    }
    QCoro::Task<void> startLocalRecording(CaptureQuality quality) override {
        co_await in_->read(localSessionProvider).startLocalRecording(quality);
    }
    QCoro::Task<void> stopLocalRecording() override {
        return in_->read(localSessionProvider).stopLocalRecording();
    }
    QCoro::Task<void> setLocalHighQuality(bool high) override {
        return in_->read(localSessionProvider).setLocalHighQuality(high);
    }
    QCoro::Task<void> switchLocalCamera(QString cameraId) override {
        return in_->read(localSessionProvider).switchLocalCamera(cameraId);
    }
    void setLocalPreviewMirror(bool mirror) override {
        in_->read(localSessionProvider).setLocalPreviewMirror(mirror);
    }
    void setLocalViewedArtifact(const std::optional<QString>& artifactId) override {
        in_->read(localSessionProvider).setLocalViewedArtifact(artifactId);
    }

private:
    // Returns a borrowed pointer, or null as soon as one link is missing: no outgoing session, no
    // runtime, or no peer connection yet. Callers must not keep it as a plain pointer beyond the
    // connection's life, which is why shown_ is a QPointer.
    VideoRenderer* outgoingRenderer() const {
        const std::optional<OutgoingWebcamSession>& outgoing = sessionState().outgoing;
        if (!outgoing || !outgoing->runtime || !outgoing->runtime->peerConnection)
            return nullptr;
        return &outgoing->runtime->peerConnection->renderer();
    }
    // Once a local capture exists, its renderer is the answer even when that is null; the outgoing
    // session is considered only without a local capture.
    VideoRenderer* currentRenderer() const {
        const WebcamSessionState& state = sessionState();
        if (state.local && state.local->runtime && state.local->runtime->capture)
            return state.local->runtime->capture->renderer.get();
        return outgoingRenderer();
    }
    // The page's sink shows the picture of whichever session is in the slot now; the renderer it
    // showed before lets go of it.
    void applySink() {
        VideoRenderer* renderer = currentRenderer();
        // The sink is compared as well as the renderer, because showLivePicture() can bring a new
        // sink for the same renderer. If R shows sink A and B arrives, R equals shown_ but its
        // videoSink() is still A, so the code goes on and R gets B. With no renderer before or now
        // there is nothing to attach.
        if (renderer == shown_ && (!renderer || renderer->videoSink() == sink_))
            return;
        // The old renderer is released before the new one gets the sink, so two renderers do not
        // draw into it at once. It is cleared only while it still holds this sink; one that was
        // given another in the meantime is left alone. If it has been destroyed, shown_ is already
        // null.
        if (shown_ && shown_ != renderer && shown_->videoSink() == sink_)
            shown_->setVideoSink(nullptr);
        shown_ = renderer;
        if (renderer)
            renderer->setVideoSink(sink_);
    }

    // Borrowed, so the container has to outlive this object.
    Container* in_;
    // The sink belongs to the page and may go first; the QPointer then reads as null, and
    // applySink() hands on null rather than a dangling pointer.
    QPointer<QObject> sink_;
    // The renderer last given the sink, kept so that the sink can be taken from it when another
    // session's picture takes over.
    QPointer<VideoRenderer> shown_;
};

} // namespace

const Provider<LiveServices> liveServicesProvider{"liveServicesProvider", [](Container& container) {
                                                      return std::make_shared<LiveServicesWiring>(&container);
                                                  }};

// Both models read the same liveServicesProvider, so they share one sink: the last
// showLivePicture() call decides where the picture goes.
const Provider<RemoteLiveModel> remoteLiveModelProvider{"remoteLiveModelProvider", [](Container& container) {
                                                            return std::make_shared<RemoteLiveModel>(
                                                                container.read(liveServicesProvider),
                                                                container.read(settingsProvider),
                                                                container.read(persistenceProvider));
                                                        }};

const Provider<LocalLiveModel> localLiveModelProvider{"localLiveModelProvider", [](Container& container) {
                                                          return std::make_shared<LocalLiveModel>(
                                                              container.read(liveServicesProvider),
                                                              container.read(settingsProvider));
                                                      }};

// Reading the two providers creates the models, and with them the shared services. As the receiver
// of the connection, remote also bounds its life: Qt drops the connection when either end is
// destroyed.
void registerLiveViewModels(Container& container) {
    RemoteLiveModel& remote = container.read(remoteLiveModelProvider);
    remote.registerForQml();
    container.read(localLiveModelProvider).registerForQml();
    // The Webcam tab opens a computer's live screen; the model is opened before its page shows.
    QObject::connect(&container.read(webcamTabModelProvider), &WebcamTabModel::remoteLiveRequested, &remote,
                     &RemoteLiveModel::open);
}
