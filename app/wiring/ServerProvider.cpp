/*
 * Assembles the server from route groups, one for each subsystem that answers requests, and from
 * functions that reach those subsystems when a request comes in. The late look-up lets objects
 * need each other in both directions without a loop during creation. A small coroutine beside it
 * restarts the server for the screens and reduces the resulting state to a name and a port.
 */
#include "wiring/ServerProvider.h"

#include "captures/api/ArtifactReceiveHandlers.h"
#include "core/DeviceInfo.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/nearby/DiscoveryRoutes.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairRoutes.h"
#include "session/api/SessionRoutes.h"
#include "startup/ShowRoute.h"
#include "startup/ShowRoutes.h"
#include "wiring/ArtifactReceiveProviders.h"
#include "wiring/MdnsServiceProvider.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PairingProviders.h"
#include "wiring/WebcamSessionProviders.h"

const Provider<ServerWiring> serverWiringProvider{
    "serverWiringProvider", [](Container& container) { return std::make_shared<ServerWiring>(&container); }};

const Provider<ServerNotifier> serverProvider{
    "serverProvider", [](Container& container) {
        Container* in = &container;
        ServerNotifier::Dependencies deps{.setup = container.read(serverWiringProvider)};
        DiscoveryRoutes::Options discovery;
        discovery.deviceModel = container.read(deviceInfoProvider).deviceModel;
        // Asked again on each call, so a change of discoverability takes effect without building
        // the routes anew.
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
        // The host must be read inside the lambda. Its provider reads serverProvider, which is
        // still being created at this point, so reading the host directly here would make the two
        // creations wait on each other.
        deps.routeGroups.push_back(std::make_unique<PairRoutes>(
            [in](HttpRequest& request) { return in->read(pairingHostProvider).handlePairRequest(request); }));
        deps.routeGroups.push_back(std::make_unique<ShowRoutes>(
            [in](HttpRequest& request) { return answerShowRequest(in, request); }));
        // The webcam sessions and the favourites are read at once, unlike the pairing host, so
        // they are created before the server. Their own providers therefore must not read the
        // server while creating.
        deps.routeGroups.push_back(std::make_unique<SessionRoutes>(container.read(webcamSessionProvider),
                                                                   container.read(favoriteDevicesProvider)));
        // The receiver is built when the first artifact request comes, not with the server.
        deps.routeGroups.push_back(std::make_unique<ArtifactReceiveHandlers>(
            [in]() -> ArtifactFollowUp& { return in->read(artifactFollowUpProvider); },
            container.read(favoriteDevicesProvider)));
        deps.endSessions = [in] { return in->read(webcamSessionProvider).endSessions(true); };
        // Kept as a plain pointer, since the container is the owner. It is read during creation,
        // so the same rule holds: its provider may not read the server while creating.
        deps.companion = &container.read(mdnsFollowsServerProvider);
        return std::make_shared<ServerNotifier>(std::move(deps));
    }};

// The container comes by reference and has to stay alive until the task ends; the alias comes by
// value, so it survives a suspension.
QCoro::Task<std::optional<std::pair<QString, int>>> restartServerForScreens(Container& in, QString alias,
                                                                            int port) {
    const std::optional<ServerState> state = co_await in.read(serverProvider).restartServerWith(alias, port);
    if (!state)
        co_return std::nullopt;
    // Answers with the name and port from the server's own state, not with the arguments, so the
    // screens show what the server reports.
    co_return std::pair(state->alias, state->port);
}
