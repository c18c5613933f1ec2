#include "wiring/ScanTriggerProvider.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/scan/NetworkChangeRefresh.h"
#include "wiring/MdnsServiceProvider.h"
#include "wiring/MulticastProviders.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/ServerProvider.h"

namespace {

ScanTrigger::Dependencies scanTriggerDependencies(Container* in) {
    ScanTrigger::Dependencies deps;
    deps.settings = [in] { return in->read(settingsProvider).state(); };
    deps.serverPort = [in]() -> std::optional<int> {
        const std::optional<ServerState>& server = in->read(serverProvider).state();
        return server ? std::optional(server->port) : std::nullopt;
    };
    deps.discoverable = [in] { return in->read(nearbyDevicesProvider).state().discoverable; };
    deps.scanningNow = [in] { return in->read(nearbyDevicesProvider).state().scanningNow; };
    deps.setScanningNow = [in](bool scanning) { in->read(nearbyDevicesProvider).setScanningNow(scanning); };
    deps.refreshKnownDevices = [in](bool force) {
        return in->read(nearbyDevicesProvider).refreshKnownDevices(force);
    };
    deps.probeFavoriteDevices = [in](QList<FavoriteDevice> favourites) {
        return in->read(nearbyScannerProvider).probeFavoriteDevices(std::move(favourites));
    };
    deps.scanCustomRange = [in](QSet<QString> excluded, int port, QString rangeText) {
        return in->read(nearbyScannerProvider)
            .scanCustomRange(std::move(excluded), port, std::move(rangeText));
    };
    deps.scanInterface = [in](QSet<QString> excluded, QString localIp, int port, int poolSize) {
        return in->read(nearbyScannerProvider)
            .scanInterface(std::move(excluded), std::move(localIp), port, poolSize);
    };
    deps.favourites = [in] { return in->read(favoriteDevicesProvider).state(); };
    deps.legacyScanAddresses = [in] { return in->read(networkInfoProvider).legacyScanAddresses(); };
    deps.announcePresence = [in](bool force, bool burst) {
        in->read(multicastDiscoveryProvider).announcePresence(force, burst);
    };
    deps.restartMulticast = [in] { return in->read(multicastDiscoveryProvider).restartMulticast(); };
    deps.startMdnsAdvertise = [in](int port) {
        return in->read(mdnsServiceProvider).startMdnsAdvertise(port);
    };
    deps.stopMdnsAdvertise = [in] { return in->read(mdnsServiceProvider).stopMdnsAdvertise(); };
    deps.startMdnsBrowse = [in] { return in->read(mdnsServiceProvider).startMdnsBrowse(); };
    deps.stopMdnsBrowse = [in] { return in->read(mdnsServiceProvider).stopMdnsBrowse(); };
    deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
    return deps;
}

} // namespace

const Provider<ScanTrigger> scanTriggerProvider{
    "scanTriggerProvider", [](Container& container) {
        NetworkInfoNotifier& network = container.read(networkInfoProvider);
        auto* trigger = new ScanTrigger(scanTriggerDependencies(&container));
        auto* refresh = new NetworkChangeRefresh(network, *trigger);
        return std::shared_ptr<ScanTrigger>(trigger, [refresh](ScanTrigger* gone) {
            delete refresh;
            delete gone;
        });
    }};
