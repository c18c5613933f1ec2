/*
 * Connects the server to the rest of the program through the container. One provider hands out the
 * setup the server reads at each start; the other builds the server's notifier and gives it
 * handlers that reach discovery, favorites, logging and pairing through callbacks. Those callbacks
 * hold the container's pointer and look their target up when called, not while the server is being
 * built.
 */
#pragma once

#include "core/Container.h"
#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/DeviceName.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/TlsIdentity.h"
#include "net/mdns/MdnsServiceProvider.h"
#include "net/nearby/NearbyDevicesProvider.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingProviders.h"
#include "net/server/PairingApiHandlers.h"
#include "net/server/PeerRouteGroups.h"
#include "net/server/ServerNotifier.h"
#include "startup/ShowRoute.h"

// Our identity's certificate and the settings' name and port, read from the container at every start.
class ServerWiring : public ServerSetup {
public:
    explicit ServerWiring(Container* in)
        : in_(in) {}

    std::pair<QSslCertificate, QSslKey> identity() const override {
        // Certificate and key come from one reading of the state, so the two belong to the same
        // identity.
        const TlsIdentity tls = TlsIdentity::fromContext(in_->read(securityContextProvider).state());
        return std::pair(tls.certificate, tls.privateKey);
    }
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    QString defaultDeviceName() const override { return ::defaultDeviceName(); }
    std::pair<QString, int> settings() const override {
        const SettingsState& settings = in_->read(settingsProvider).state();
        return std::pair(settings.deviceName, settings.port);
    }

private:
    // Not owned: the container has to outlive this object.
    Container* in_;
};

inline const Provider<ServerWiring> serverWiringProvider{
    "serverWiringProvider", [](Container& container) { return std::make_shared<ServerWiring>(&container); }};

// The server of this installation: the route groups created once for the notifier's life (the
// container outlives the notifier), and mDNS starting and stopping with it.
inline const Provider<ServerNotifier> serverProvider{
    "serverProvider", [](Container& container) {
        // The callbacks capture this pointer by value, so each keeps its own copy after this
        // lambda has returned.
        Container* in = &container;
        ServerNotifier::Dependencies deps{.setup = container.read(serverWiringProvider)};
        PairingApiHandlers::Options discovery;
        // The model is read once, here, whereas discoverable below is asked for at each call and
        // so follows later changes.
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
        // The options are moved into the handlers, so each callback has to be set before this
        // line.
        deps.routeGroups.push_back(std::make_unique<PairingApiHandlers>(std::move(discovery)));
        deps.routeGroups.push_back(
            std::make_unique<PeerRouteGroups>(container.read(favoriteDevicesProvider)));
        // Only the address is handed over, so the companion must stay alive in the container as
        // long as the notifier uses it.
        deps.companion = &container.read(mdnsWithServerProvider);
        return std::make_shared<ServerNotifier>(std::move(deps));
    }};
