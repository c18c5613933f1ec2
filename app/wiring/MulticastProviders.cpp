/*
 * Supplies the multicast service and the object that decides when it runs. MulticastWiring gives
 * the service its settings, fingerprint and server port, while the discovery object gets its
 * conditions as separate functions. Both look values up in the container when called, so they
 * follow the server starting or stopping and settings changing.
 */
#include "wiring/MulticastProviders.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ServerProvider.h"

namespace {

// What multicast reads of this installation, read from the container on each call.
class MulticastWiring : public MulticastContext {
public:
    explicit MulticastWiring(Container* in)
        : in_(in) {}

    SettingsState settings() const override { return in_->read(settingsProvider).state(); }
    QString ownFingerprint() const override {
        return in_->read(securityContextProvider).state().certificateHash;
    }
    // Empty while no server runs, which callers must tell apart from a port number. The port comes
    // from the running server's state, not from the settings.
    std::optional<int> serverPort() const override {
        const std::optional<ServerState>& server = in_->read(serverProvider).state();
        return server ? std::optional(server->port) : std::nullopt;
    }

private:
    Container* in_;
};

const Provider<MulticastWiring> multicastWiringProvider{
    "multicastWiringProvider",
    [](Container& container) { return std::make_shared<MulticastWiring>(&container); }};

} // namespace

const Provider<MulticastService> multicastServiceProvider{
    "multicastServiceProvider", [](Container& container) {
        Container* in = &container;
        return std::make_shared<MulticastService>(MulticastService::Dependencies{
            .context = container.read(multicastWiringProvider),
            .nearby = container.read(nearbyDevicesProvider),
            .addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); }});
    }};

const Provider<MulticastDiscovery> multicastDiscoveryProvider{
    "multicastDiscoveryProvider", [](Container& container) {
        // The lambdas copy this pointer and stay in use long after creation has returned, so the
        // container must outlive the discovery object. Since the server is looked up only inside
        // them, this function does not itself create it.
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
