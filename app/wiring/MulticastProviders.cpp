#include "wiring/MulticastProviders.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ServerProvider.h"

const Provider<MulticastService> multicastServiceProvider{
    "multicastServiceProvider", [](Container& container) {
        Container* in = &container;
        MulticastService::Dependencies deps;
        deps.settings = [in] { return in->read(settingsProvider).state(); };
        deps.ownFingerprint = [in] { return in->read(securityContextProvider).state().certificateHash; };
        deps.serverPort = [in]() -> std::optional<int> {
            const std::optional<ServerState>& server = in->read(serverProvider).state();
            return server ? std::optional(server->port) : std::nullopt;
        };
        deps.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        deps.removeNearbyDevice = [in](const QString& ip, const std::optional<QString>& fingerprint) {
            return in->read(nearbyDevicesProvider).removeNearbyDevice(ip, fingerprint);
        };
        deps.markPassivePresence = [in](const QString& fingerprint, PresenceSource source) {
            in->read(nearbyDevicesProvider).markPassivePresence(fingerprint, source);
        };
        deps.helloOnce = [in](QString ip, int port, std::optional<QString> fingerprint) {
            return in->read(nearbyDevicesProvider).helloOnce(std::move(ip), port, std::move(fingerprint));
        };
        return std::make_shared<MulticastService>(std::move(deps));
    }};

const Provider<MulticastDiscovery> multicastDiscoveryProvider{
    "multicastDiscoveryProvider", [](Container& container) {
        Container* in = &container;
        MulticastDiscovery::Dependencies deps;
        deps.multicastOn = [in] { return in->read(settingsProvider).state().multicastScan; };
        deps.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
        deps.serverRunning = [in] { return in->read(serverProvider).state().has_value(); };
        deps.refreshKnownDevices = [in] {
            return in->read(nearbyDevicesProvider).refreshKnownDevices(false);
        };
        return std::make_shared<MulticastDiscovery>(container.read(multicastServiceProvider),
                                                    std::move(deps));
    }};
