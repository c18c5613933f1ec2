/*
 * Builds the webcam session engine, the artifact transfer layer and the capture engine on first
 * read, and joins them to the rest of the installation. Two adapters answer the host side's and
 * the sender's questions by reading the container at the moment of the call, so they hold no
 * subsystem themselves. Reading the session provider pulls in the transfer notifier, which in turn
 * gets its sender before anyone else sees it. Session and sender share the same session client and
 * certificate pins. Providers name each other only inside their factories, so the order in which
 * these globals are initialised does not matter.
 */
#include "wiring/WebcamSessionProviders.h"

#include "captures/records/RecordsProviders.h"
#include "captures/send/ArtifactSender.h"
#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "core/log/CaptureProfiling.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/power/KeepAwake.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "wiring/LocalSessionProviders.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ScanTriggerProvider.h"

namespace {

// What the host side of a session reads of the rest of the installation, through the container on
// each call.
class HostSessionWiring : public HostSessionContext {
public:
    explicit HostSessionWiring(Container* in)
        : in_(in) {}

    QString ownFingerprint() const override {
        return in_->read(securityContextProvider).state().certificateHash;
    }
    std::optional<QString> defaultWebcamId() const override {
        return in_->read(settingsProvider).state().defaultWebcamId;
    }
    QString captureFolder() const override { return in_->read(persistenceProvider).captureTempDirectory(); }
    // The leading :: picks the free function; without it the call would find this member again and
    // recurse without end.
    void setKeepAwakeReason(const QString& reason, bool active) override {
        ::setKeepAwakeReason(reason, active);
    }
    // Hands back the scan's own task instead of awaiting it here, so the caller waits for the scan
    // itself and receives its exceptions.
    QCoro::Task<void> quickScan(bool force) override {
        return in_->read(scanTriggerProvider).quickScan(force);
    }

private:
    // Not owned. The container must outlive every call made through this object.
    Container* in_;
};

// Building the wiring reads nothing; a subsystem is first touched when one of the methods needs
// it.
const Provider<HostSessionWiring> hostSessionWiringProvider{
    "hostSessionWiringProvider",
    [](Container& container) { return std::make_shared<HostSessionWiring>(&container); }};

// What the sender reads of the rest of the installation, through the container on each call.
class SenderWiring : public ArtifactSenderContext {
public:
    explicit SenderWiring(Container* in)
        : in_(in) {}

    QString ownFingerprint() const override {
        return in_->read(securityContextProvider).state().certificateHash;
    }
    QString captureTempDirectory() const override {
        return in_->read(persistenceProvider).captureTempDirectory();
    }
    // Asks the persistence service each time, not the settings notifier's state, so a changed
    // choice counts from the next call.
    bool keepLocalCopies() const override { return readKeepLocalCopies(in_->read(persistenceProvider)); }
    QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString artifactId, Instant capturedAt,
                                                           RecordKind kind, CaptureResult capture,
                                                           CaptureQuality quality,
                                                           QString webcamName) override {
        // Read at the call: the copies need the transfer notifier, which is built after this wiring.
        LocalCaptureCopies& copies = in_->read(localCaptureCopiesProvider);
        // The arguments were taken by value and live in this coroutine's frame across the wait, so
        // they can be moved on without depending on the caller's copies.
        co_return co_await copies.copyCaptureIntoOwnRecords(
            std::move(artifactId), capturedAt, kind, std::move(capture), quality, std::move(webcamName));
    }

private:
    Container* in_;
};

const Provider<SenderWiring> senderWiringProvider{
    "senderWiringProvider", [](Container& container) { return std::make_shared<SenderWiring>(&container); }};

} // namespace

// Takes nothing from the container, so reading it builds no other provider.
const Provider<GStreamerCaptureEngine> captureEngineProvider{
    "captureEngineProvider", [](Container&) { return std::make_shared<GStreamerCaptureEngine>(); }};

// Notifier and sender need each other, so this goes in two steps: the notifier is made first, then
// the sender, which refers to it, is handed over.
const Provider<ArtifactTransferNotifier> artifactTransferProvider{
    "artifactTransferProvider", [](Container& container) {
        // What the sender uses is built first, so that it outlives the notifier that owns the sender.
        SenderWiring& context = container.read(senderWiringProvider);
        PeerHttpClients& clients = container.read(peerHttpClientsProvider);
        PeerCertificatePins& pins = container.read(peerCertificatePinsProvider);
        auto notifier = std::make_shared<ArtifactTransferNotifier>(ArtifactTransferNotifier::Dependencies{
            .progress = container.read(transferProgressProvider),
            .networkLog = &container.read(networkLogProvider),
            // The records store is built when something reads it; a trace made before that has no record.
            .recordOf = [in = &container](const QString& id) -> std::optional<RecordEntry> {
                // Asked before reading, because the read itself would build the store just to look
                // up one id.
                if (!in->has(recordsProvider))
                    return std::nullopt;
                return in->read(recordsProvider).recordWithId(id);
            }});
        // The sender gets the notifier itself, not the shared pointer: the notifier owns the
        // sender, and a shared pointer back would keep both alive for ever. Profiling is asked
        // once, here, not for each capture.
        notifier->setSendingJobs(std::make_shared<ArtifactSender>(
            ArtifactSender::Dependencies{.transfers = *notifier,
                                         .context = context,
                                         .transferClient = clients.transferClient,
                                         .statusClient = clients.sessionClient,
                                         .pins = pins,
                                         .profiling = captureProfilingEnabled()}));
        return notifier;
    }};

// Everything listed is read before the notifier is constructed, so it exists earlier and the
// container disposes of it later.
const Provider<WebcamSessionNotifier> webcamSessionProvider{
    "webcamSessionProvider", [](Container& container) {
        return std::make_shared<WebcamSessionNotifier>(WebcamSessionNotifier::Dependencies{
            .context = container.read(hostSessionWiringProvider),
            .device = container.read(deviceInfoProvider),
            .captureEngine = container.read(captureEngineProvider),
            .favorites = container.read(favoriteDevicesProvider),
            .sessionClient = container.read(peerHttpClientsProvider).sessionClient,
            .pins = container.read(peerCertificatePinsProvider),
            .transfers = container.read(artifactTransferProvider),
            .networkLog = container.read(networkLogProvider)});
    }};
