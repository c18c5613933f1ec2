/*
 * Builds the host side and the requesting side of device pairing out of functions and pointers
 * that lead back into the container. What a provider function reads directly exists before the
 * pairing object does; what stands inside a lambda is looked up when the lambda is called. Both
 * sides share the favourites, the pairing screen and the pair id generator.
 */
#include "wiring/PairingProviders.h"

#include "core/DeviceInfo.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairId.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PeerClientProviders.h"
#include "wiring/ServerProvider.h"
#include "wiring/ThisDeviceProvider.h"

const Provider<PairingHost> pairingHostProvider{
    "pairingHostProvider", [](Container& container) {
        // The lambdas below keep this pointer and use it on later calls, so the container has to
        // outlive the host.
        Container* in = &container;
        PairingScreen* screen = &container.read(pairingScreenProvider);
        ServerNotifier* server = &container.read(serverProvider);
        PairingHost::Dependencies deps;
        deps.favorites = &container.read(favoriteDevicesProvider);
        deps.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
        deps.blockUnpaired = [in] { return in->read(settingsProvider).state().blockUnpaired; };
        // Worked out anew on each call, so a restart under another name or port shows in the next
        // answer. With no server state the alias is "-" and the port -1, while the certificate
        // hash is filled in either way.
        deps.serverStart = [in, server] {
            const std::optional<ServerState>& state = server->state();
            return ServerStart{state ? state->alias : QStringLiteral("-"),
                               in->read(securityContextProvider).state().certificateHash,
                               state ? state->port : -1};
        };
        deps.deviceModel = container.read(deviceInfoProvider).deviceModel;
        deps.setPairFingerprint = [server](std::optional<QString> fingerprint) {
            server->setPairFingerprint(std::move(fingerprint));
        };
        // The page opens only while the screen reports itself shown; otherwise this function just
        // lets go of its reference to the request.
        deps.openRequestPage = [screen](std::shared_ptr<PairingRequest> request) {
            if (screen->isShown())
                screen->openRequestPage(std::move(request));
        };
        deps.newPairId = &newPairId;
        deps.limit = PairingHost::approvalLimitFromEnvironment();
        deps.cooldown = PairingHost::refusalCooldownFromEnvironment();
        return std::make_shared<PairingHost>(std::move(deps));
    }};

const Provider<PairingRequester> pairingRequesterProvider{
    "pairingRequesterProvider", [](Container& container) {
        Container* in = &container;
        PairingRequester::Dependencies deps;
        deps.favorites = &container.read(favoriteDevicesProvider);
        ThisDeviceNotifier* thisDevice = &container.read(thisDeviceProvider);
        deps.thisDevice = [thisDevice] { return thisDevice->state(); };
        deps.client = &container.read(peerHttpClientsProvider).sessionClient;
        deps.pins = &container.read(peerCertificatePinsProvider);
        // The nearby list is read when a probe is asked for, so this line does not create it along
        // with the requester.
        deps.probeDevice = [in](Device device) {
            return in->read(nearbyDevicesProvider).probeDevice(device);
        };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        deps.screen = &container.read(pairingScreenProvider);
        deps.newPairId = &newPairId;
        return std::make_shared<PairingRequester>(std::move(deps));
    }};
