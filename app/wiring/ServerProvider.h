#pragma once

#include "core/Container.h"
#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/DeviceName.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/TlsIdentity.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/server/PairingApiHandlers.h"
#include "net/server/PeerRouteGroups.h"
#include "net/server/ServerNotifier.h"
#include "startup/ShowRoute.h"
#include "wiring/MdnsServiceProvider.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PairingProviders.h"

// The server of this installation: our identity's certificate, the settings' name and port, and the
// route groups created once for the notifier's life (the container outlives the notifier).
inline const Provider<ServerNotifier> serverProvider{
    "serverProvider", [](Container& container) {
        Container* in = &container;
        ServerNotifier::Dependencies deps;
        deps.identity = [in] {
            const TlsIdentity tls = TlsIdentity::fromContext(in->read(securityContextProvider).state());
            return std::pair(tls.certificate, tls.privateKey);
        };
        deps.defaultDeviceName = &defaultDeviceName;
        deps.settings = [in] {
            const SettingsState& settings = in->read(settingsProvider).state();
            return std::pair(settings.deviceName, settings.port);
        };
        PairingApiHandlers::Options discovery;
        discovery.deviceModel = container.read(deviceInfoProvider).deviceModel;
        discovery.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
        discovery.registerAnnouncingPeer = [in](const QString& ip, int port,
                                                const std::optional<QString>& fingerprint) {
            in->read(nearbyDevicesProvider).registerAnnouncingPeer(ip, port, fingerprint);
        };
        discovery.upsertNearbyDevice = [in](const Device& device) {
            in->read(nearbyDevicesProvider).upsertNearbyDevice(device);
        };
        discovery.updateFavoriteAddress = [in](const Device& device) {
            in->read(favoriteDevicesProvider)
                .updateAddress(device.fingerprint, device.alias, device.ip, device.port);
        };
        discovery.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        discovery.show = [in](HttpRequest& request) { return answerShowRequest(in, request); };
        discovery.pair = [in](HttpRequest& r) { return in->read(pairingHostProvider).handlePairRequest(r); };
        deps.routeGroups.push_back(std::make_unique<PairingApiHandlers>(std::move(discovery)));
        deps.routeGroups.push_back(
            std::make_unique<PeerRouteGroups>(container.read(favoriteDevicesProvider)));
        deps.afterStart = [in](int port) {
            return startMdnsWithServer(in->read(mdnsServiceProvider),
                                       in->read(settingsProvider).state().mdnsScan, port);
        };
        deps.beforeStop = [in] { return stopMdnsWithServer(in->read(mdnsServiceProvider)); };
        return std::make_shared<ServerNotifier>(std::move(deps));
    }};
