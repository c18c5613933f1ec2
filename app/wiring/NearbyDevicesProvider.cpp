/*
 * Builds the nearby list, the requester that probes other devices for it, and the scanner that
 * works on top of it. The scanner is built on the list and the list on the requester, so reading
 * the scanner's provider creates the chain. Server, session and favourites are reached through
 * functions or NearbyWiring at call time, which keeps creation free of a circle between the list
 * and the server.
 */
#include "wiring/NearbyDevicesProvider.h"

#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"
#include "wiring/WebcamSessionProviders.h"

#include <QElapsedTimer>

const Provider<DiscoveryRequester> discoveryRequesterProvider{
    "discoveryRequesterProvider", [](Container& container) {
        Container* in = &container;
        DiscoveryRequester::Dependencies deps;
        // The requester gets plain pointers to the client and the pins and does not own them, so
        // both must outlive it.
        deps.probeClient = &container.read(peerHttpClientsProvider).probeClient;
        deps.pins = &container.read(peerCertificatePinsProvider);
        const QString deviceModel = container.read(deviceInfoProvider).deviceModel;
        // Describes this installation as it is at the moment of the request. A running server's
        // alias and port win over the settings: with port 5000 in the settings and a server
        // running on 5001, others are told 5001; once the server has stopped, 5000. The device
        // model is copied once at creation.
        deps.ownRegisterDto = [in, deviceModel] {
            const std::optional<ServerState>& server = in->read(serverProvider).state();
            const SettingsState& settings = in->read(settingsProvider).state();
            return RegisterDto{server ? server->alias : settings.deviceName,
                               deviceModel,
                               DeviceType::windows,
                               in->read(securityContextProvider).state().certificateHash,
                               server ? server->port : settings.port,
                               protocolVersion};
        };
        deps.serverPort = [in]() -> std::optional<int> {
            const std::optional<ServerState>& server = in->read(serverProvider).state();
            return server ? std::optional(server->port) : std::nullopt;
        };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        return std::make_shared<DiscoveryRequester>(std::move(deps));
    }};

namespace {

// What the nearby list reads and tells of the rest of this installation, through the container on each
// call.
class NearbyWiring : public NearbyContext {
public:
    explicit NearbyWiring(Container* in)
        : in_(in) {}

    bool serverRunning() const override { return in_->read(serverProvider).state().has_value(); }
    QSet<QString> busyFingerprints() const override {
        return in_->read(webcamSessionProvider).busyFingerprints();
    }
    // A device counts as paired when a favourite with its fingerprint exists; its address plays no
    // part.
    bool isPaired(const QString& fingerprint) const override {
        return in_->read(favoriteDevicesProvider).findByFingerprint(fingerprint).has_value();
    }
    // The favourite is looked up by fingerprint, so it can follow a device that has moved to
    // another address.
    void updateFavoriteAddress(const Device& device) override {
        in_->read(favoriteDevicesProvider)
            .updateAddress(device.fingerprint, device.alias, device.ip, device.port);
    }

private:
    Container* in_;
};

const Provider<NearbyWiring> nearbyWiringProvider{
    "nearbyWiringProvider", [](Container& container) { return std::make_shared<NearbyWiring>(&container); }};

} // namespace

const Provider<NearbyDevicesNotifier> nearbyDevicesProvider{
    "nearbyDevicesProvider", [](Container& container) {
        Container* in = &container;
        // The timer is shared because the clock function outlives this scope and keeps it alive.
        // It yields milliseconds since creation, which suit measuring intervals but are not a time
        // of day.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        return std::make_shared<NearbyDevicesNotifier>(NearbyDevicesNotifier::Dependencies{
            .requests = container.read(discoveryRequesterProvider),
            .context = container.read(nearbyWiringProvider),
            .addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); },
            .clock = [clock] { return clock->elapsed(); }});
    }};

const Provider<NearbyScanner> nearbyScannerProvider{
    "nearbyScannerProvider", [](Container& container) {
        Container* in = &container;
        NearbyScanner::Dependencies deps;
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        return std::make_shared<NearbyScanner>(container.read(nearbyDevicesProvider), std::move(deps));
    }};
