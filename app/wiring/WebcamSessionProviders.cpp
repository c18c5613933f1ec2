#include "wiring/WebcamSessionProviders.h"

#include "captures/records/RecordsProviders.h"
#include "core/DeviceInfo.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "core/power/KeepAwake.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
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
    void setKeepAwakeReason(const QString& reason, bool active) override {
        ::setKeepAwakeReason(reason, active);
    }
    QCoro::Task<void> quickScan(bool force) override {
        return in_->read(scanTriggerProvider).quickScan(force);
    }

private:
    Container* in_;
};

const Provider<HostSessionWiring> hostSessionWiringProvider{
    "hostSessionWiringProvider",
    [](Container& container) { return std::make_shared<HostSessionWiring>(&container); }};

} // namespace

const Provider<CaptureEngineChannel> captureEngineChannelProvider{
    "captureEngineChannelProvider", [](Container&) { return std::make_shared<CaptureEngineChannel>(); }};

const Provider<ArtifactTransferNotifier> artifactTransferProvider{
    "artifactTransferProvider", [](Container& container) {
        return std::make_shared<ArtifactTransferNotifier>(ArtifactTransferNotifier::Dependencies{
            .progress = container.read(transferProgressProvider),
            .networkLog = &container.read(networkLogProvider),
            // The records store is built when something reads it; a trace made before that has no record.
            .recordOf = [in = &container](const QString& id) -> std::optional<RecordEntry> {
                if (!in->has(recordsProvider))
                    return std::nullopt;
                const auto& byId = in->read(recordsProvider).recordsById();
                const auto found = byId.constFind(id);
                return found == byId.cend() ? std::nullopt : std::optional(*found);
            }});
    }};

const Provider<WebcamSessionNotifier> webcamSessionProvider{
    "webcamSessionProvider", [](Container& container) {
        return std::make_shared<WebcamSessionNotifier>(WebcamSessionNotifier::Dependencies{
            .context = container.read(hostSessionWiringProvider),
            .device = container.read(deviceInfoProvider),
            .captureChannel = container.read(captureEngineChannelProvider).channel(),
            .favorites = container.read(favoriteDevicesProvider),
            .sessionClient = container.read(peerHttpClientsProvider).sessionClient,
            .pins = container.read(peerCertificatePinsProvider),
            .transfers = container.read(artifactTransferProvider),
            .networkLog = container.read(networkLogProvider)});
    }};
