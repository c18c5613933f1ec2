/*
 * Builds the engine for sessions in which this computer controls another device's webcam, and the
 * context through which that engine reaches the rest of the program. OutgoingSessionWiring answers
 * questions about the port, the preview and labels, and forwards record and artifact work to the
 * records and the follow-up service. Its lookups happen on each call, so settings changed during a
 * session count from the next question on. The session state itself is in the shared engine read
 * from webcamSessionProvider.
 */
#include "wiring/OutgoingSessionProviders.h"

#include "captures/followup/ArtifactFollowUp.h"
#include "captures/records/RecordsProviders.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "i18n/Translations.h"
#include "session/webrtc/PreviewCodecs.h"
#include "wiring/ArtifactReceiveProviders.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"
#include "wiring/WebcamSessionProviders.h"

namespace {

// What the controller's side reads of the rest of the installation, through the container on each call.
class OutgoingSessionWiring : public OutgoingSessionContext {
public:
    explicit OutgoingSessionWiring(Container* in)
        : in_(in) {}

    std::optional<int> serverPort() const override {
        const std::optional<ServerState>& server = in_->read(serverProvider).state();
        return server ? std::optional(server->port) : std::nullopt;
    }
    // A quality stored for this host goes before the general setting. With highQuality false in
    // the settings and true stored for the host, the result is built for high quality; with
    // nothing stored, for the setting's false. Codec and frame rate are left empty here, whereas
    // previewFor() passes definite ones.
    PreviewPreference preferredPreview(const QString& hostFingerprint) const override {
        const SettingsState& settings = in_->read(settingsProvider).state();
        const bool highQuality = in_->read(persistenceProvider)
                                     .readDeviceHighQuality(hostFingerprint)
                                     .value_or(settings.highQuality);
        return preferredPreviewFor(highQuality, std::nullopt, std::nullopt, settings);
    }
    PreviewPreference previewFor(bool highQuality, WebcamPreviewCodec codec,
                                 WebcamFrameRate frameRate) const override {
        return preferredPreviewFor(highQuality, codec, frameRate, in_->read(settingsProvider).state());
    }
    QString placeholderCameraLabel() const override {
        return text(TextKey::liveWebcamNumber, QStringLiteral("1"));
    }

    QCoro::Task<void> recordsReady() override { return in_->read(recordsProvider).ready(); }
    // The host is a by-value parameter, so its alias and fingerprint stay alive in the coroutine's
    // frame until the record has been created. The id and the name are not needed afterwards and
    // are moved on.
    QCoro::Task<void> createRequestedRecord(Device host, QString artifactId, RecordKind kind,
                                            CaptureQuality quality, QString webcamName) override {
        co_await in_->read(recordsProvider)
            .createRequestedRecord(host.alias, host.fingerprint, std::move(artifactId), kind, quality,
                                   std::move(webcamName));
    }
    QCoro::Task<void> failRecord(QString artifactId, QString code) override {
        return in_->read(recordsProvider).failRecord(std::move(artifactId), std::move(code));
    }
    // The session is passed on by reference while the work may go on after this returns, so the
    // caller must keep it alive until the task has finished.
    QCoro::Task<void> syncRemoteArtifactStatus(RemoteArtifactSession& session,
                                               ArtifactDescriptor descriptor) override {
        return in_->read(artifactFollowUpProvider).syncRemoteArtifactStatus(session, std::move(descriptor));
    }
    // Cancelling goes through the same follow-up service that syncs the status, and its result is
    // returned to the engine unchanged.
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString sessionId,
                                                                     QString artifactId) override {
        return in_->read(artifactFollowUpProvider)
            .cancelIncomingArtifact(std::move(sessionId), std::move(artifactId));
    }

private:
    Container* in_;
};

const Provider<OutgoingSessionWiring> outgoingSessionWiringProvider{
    "outgoingSessionWiringProvider",
    [](Container& container) { return std::make_shared<OutgoingSessionWiring>(&container); }};

} // namespace

const Provider<OutgoingSessionEngine> outgoingSessionProvider{
    "outgoingSessionProvider", [](Container& container) {
        // The receiver is built first: pushes of the host's artifacts may come as soon as a session runs.
        container.read(artifactFollowUpProvider);
        // The session engine and the probe client are fixed at creation; what can change later is
        // reached through the context.
        return std::make_shared<OutgoingSessionEngine>(OutgoingSessionEngine::Dependencies{
            .engine = container.read(webcamSessionProvider),
            .context = container.read(outgoingSessionWiringProvider),
            .probeClient = container.read(peerHttpClientsProvider).probeClient});
    }};
