/*
 * Builds the pairing objects and wires them to the rest of the program through callbacks. Host and
 * requester get the same PairingScreen, so both sides of pairing reach the user through one
 * object. Settings, server state and identity are read inside the callbacks, so each call sees the
 * current values without a rebuild. The callbacks hold plain pointers to the container and to
 * objects read from it, which must outlive the host and the requester.
 */
#include "net/pairing/PairingProviders.h"

#include "core/DeviceInfo.h"
#include "core/Loggers.h"
#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/client/PeerClientProviders.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/ThisDeviceProvider.h"
#include "net/nearby/NearbyDevicesProvider.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairId.h"
#include "net/server/ServerProvider.h"

namespace {

// Tests of the whole program may shorten the wait for the user's answer and the cooldown after a
// refusal (in milliseconds, through VISTARO_TEST_PAIRING_LIMIT_MS and VISTARO_TEST_PAIRING_COOLDOWN_MS),
// so that an expiry can be seen without waiting minutes. Only a shorter time is taken: the variables
// can never keep a request open or an address waiting longer.
std::chrono::milliseconds shortenedForTests(const char* variable, std::chrono::milliseconds limit,
                                            const char* logFormat) {
    bool ok = false;
    const qint64 requested = qEnvironmentVariableIntValue(variable, &ok);
    // Zero, negative and unreadable values fall back to the limit, and so does a value equal to
    // it.
    if (!ok || requested <= 0 || requested >= limit.count())
        return limit;
    qCInfo(logNetwork).noquote() << QString::fromLatin1(logFormat).arg(requested);
    return std::chrono::milliseconds(requested);
}

} // namespace

const Provider<PairingScreen> pairingScreenProvider{
    "pairingScreenProvider", [](Container&) { return std::make_shared<PairingScreen>(); }};

const Provider<PairingHost> pairingHostProvider{
    "pairingHostProvider", [](Container& container) {
        Container* in = &container;
        PairingScreen* screen = &container.read(pairingScreenProvider);
        ServerNotifier* server = &container.read(serverProvider);
        PairingHost::Dependencies deps;
        deps.favorites = &container.read(favoriteDevicesProvider);
        deps.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
        deps.blockUnpaired = [in] { return in->read(settingsProvider).state().blockUnpaired; };
        // Without a running server the alias is "-" and the port -1, but the fingerprint is still
        // filled in, since it comes from the security context and not from the server state.
        deps.serverStart = [in, server] {
            const std::optional<ServerState>& state = server->state();
            return ServerStart{state ? state->alias : QStringLiteral("-"),
                               in->read(securityContextProvider).state().certificateHash,
                               state ? state->port : -1};
        };
        // Copied once when the host is built, unlike the values the callbacks fetch.
        deps.deviceModel = container.read(deviceInfoProvider).deviceModel;
        deps.setPairFingerprint = [server](std::optional<QString> fingerprint) {
            server->setPairFingerprint(std::move(fingerprint));
        };
        // With no screen shown the request is not answered here: it stays pending until its limit
        // refuses it or the requester hangs up.
        deps.openRequestPage = [screen](std::shared_ptr<PairingRequest> request) {
            if (screen->isShown())
                screen->openRequestPage(std::move(request));
        };
        deps.newPairId = &newPairId;
        // Read once, when the host is built. The limit of 300 s is compared as 300000 ms, so 1500
        // shortens the wait and 400000 is ignored.
        deps.limit = shortenedForTests("VISTARO_TEST_PAIRING_LIMIT_MS", PairingHost::approvalLimit,
                                       "Pairing requests wait %1 ms for an answer");
        deps.cooldown = shortenedForTests("VISTARO_TEST_PAIRING_COOLDOWN_MS", PairingHost::refusalCooldown,
                                          "An address refused pairing waits %1 ms before it may ask again");
        return std::make_shared<PairingHost>(std::move(deps));
    }};

const Provider<PairingRequester> pairingRequesterProvider{
    "pairingRequesterProvider", [](Container& container) {
        Container* in = &container;
        PairingRequester::Dependencies deps;
        deps.favorites = &container.read(favoriteDevicesProvider);
        ThisDeviceNotifier* thisDevice = &container.read(thisDeviceProvider);
        // The state is fetched per call, so each pairing message carries the alias and port of
        // that moment.
        deps.thisDevice = [thisDevice] { return thisDevice->state(); };
        deps.client = &container.read(peerHttpClientsProvider).sessionClient;
        deps.pins = &container.read(peerCertificatePinsProvider);
        // Returns the probe's task unawaited; refusalOutcome awaits it to tell an offline device
        // from one that merely failed to pair.
        deps.probeDevice = [in](Device device) {
            return in->read(nearbyDevicesProvider).probeDevice(device);
        };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        deps.screen = &container.read(pairingScreenProvider);
        deps.newPairId = &newPairId;
        return std::make_shared<PairingRequester>(std::move(deps));
    }};
