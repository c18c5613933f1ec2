#include "wiring/NearbyDevicesProvider.h"

#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"

#include <QElapsedTimer>

const Provider<DiscoveryRequester> discoveryRequesterProvider{
    "discoveryRequesterProvider", [](Container& container) {
        Container* in = &container;
        DiscoveryRequester::Dependencies deps;
        deps.probeClient = &container.read(peerHttpClientsProvider).probeClient;
        deps.pins = &container.read(peerCertificatePinsProvider);
        const QString deviceModel = container.read(deviceInfoProvider).deviceModel;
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

const Provider<NearbyDevicesNotifier> nearbyDevicesProvider{
    "nearbyDevicesProvider", [](Container& container) {
        Container* in = &container;
        DiscoveryRequester* requester = &container.read(discoveryRequesterProvider);
        NearbyDevicesNotifier::Dependencies deps;
        deps.fetchDeviceInfo = [requester](bool announce, QString ip, int port,
                                           std::optional<QString> fingerprint) {
            return requester->fetchDeviceInfo(announce, std::move(ip), port, std::move(fingerprint));
        };
        deps.sendHello = [requester](std::optional<QString> fingerprint, QString ip, int port) {
            return requester->sendHello(std::move(fingerprint), std::move(ip), port);
        };
        deps.updateFavoriteAddress = [in](const Device& device) {
            in->read(favoriteDevicesProvider)
                .updateAddress(device.fingerprint, device.alias, device.ip, device.port);
        };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        deps.serverRunning = [in] { return in->read(serverProvider).state().has_value(); };
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        deps.clock = [clock] { return clock->elapsed(); };
        return std::make_shared<NearbyDevicesNotifier>(std::move(deps));
    }};

const Provider<NearbyScanner> nearbyScannerProvider{
    "nearbyScannerProvider", [](Container& container) {
        Container* in = &container;
        NearbyScanner::Dependencies deps;
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        return std::make_shared<NearbyScanner>(container.read(nearbyDevicesProvider), std::move(deps));
    }};
