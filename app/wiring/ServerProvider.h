#pragma once

#include "captures/api/ArtifactReceiveHandlers.h"
#include "core/Container.h"
#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/DeviceName.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/TlsIdentity.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairRoutes.h"
#include "net/server/ServerNotifier.h"
#include "session/api/SessionRoutes.h"
#include "startup/ShowRoute.h"
#include "startup/ShowRoutes.h"
#include "wiring/ArtifactReceiveProviders.h"
#include "wiring/MdnsServiceProvider.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PairingProviders.h"
#include "wiring/WebcamSessionProviders.h"

// Our identity's certificate and the settings' name and port, read from the container at every start.
class ServerWiring : public ServerSetup {
public:
    explicit ServerWiring(Container* in)
        : in_(in) {}

    std::pair<QSslCertificate, QSslKey> identity() const override {
        const TlsIdentity tls = TlsIdentity::fromContext(in_->read(securityContextProvider).state());
        return std::pair(tls.certificate, tls.privateKey);
    }
    QString defaultDeviceName() const override { return ::defaultDeviceName(); }
    std::pair<QString, int> settings() const override {
        const SettingsState& settings = in_->read(settingsProvider).state();
        return std::pair(settings.deviceName, settings.port);
    }

private:
    Container* in_;
};

inline const Provider<ServerWiring> serverWiringProvider{
    "serverWiringProvider", [](Container& container) { return std::make_shared<ServerWiring>(&container); }};

// The server of this installation: the route groups of the subsystems that answer on it, created once
// for the notifier's life (the container outlives the notifier), and mDNS following its start and stop.
inline const Provider<ServerNotifier> serverProvider{
    "serverProvider", [](Container& container) {
        Container* in = &container;
        ServerNotifier::Dependencies deps{.setup = container.read(serverWiringProvider)};
        DiscoveryRoutes::Options discovery;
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
        deps.routeGroups.push_back(std::make_unique<DiscoveryRoutes>(std::move(discovery)));
        deps.routeGroups.push_back(std::make_unique<PairRoutes>(
            [in](HttpRequest& request) { return in->read(pairingHostProvider).handlePairRequest(request); }));
        deps.routeGroups.push_back(std::make_unique<ShowRoutes>(
            [in](HttpRequest& request) { return answerShowRequest(in, request); }));
        deps.routeGroups.push_back(std::make_unique<SessionRoutes>(container.read(webcamSessionProvider),
                                                                   container.read(favoriteDevicesProvider)));
        // The receiver is built when the first artifact request comes, not with the server.
        deps.routeGroups.push_back(std::make_unique<ArtifactReceiveHandlers>(
            [in]() -> ArtifactFollowUp& { return in->read(artifactFollowUpProvider); },
            container.read(favoriteDevicesProvider)));
        deps.endSessions = [in] { return in->read(webcamSessionProvider).endSessions(true); };
        deps.companion = &container.read(mdnsFollowsServerProvider);
        return std::make_shared<ServerNotifier>(std::move(deps));
    }};
