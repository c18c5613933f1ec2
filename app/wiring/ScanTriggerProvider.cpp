/*
 * Lets the network scans drive the nearby list, the device probes, multicast and mDNS through a
 * single adapter, which looks each of them up in the container at the moment of the call. The scan
 * trigger receives that adapter once for each interface it implements. A second object, which
 * refreshes on network changes, works on the same trigger and is tied to its lifetime by the
 * deleter of the shared pointer.
 */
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

// What the scans drive, read from the container on each call: the scan trigger sits above the lists
// and services it drives, so they do not implement its interfaces themselves.
class ScanWiring : public ScanContext,
                   public ScanNearbyList,
                   public ScanProbes,
                   public ScanMulticast,
                   public ScanMdns {
public:
    // Only the pointer is stored, so creating the adapter creates none of the services it reaches.
    // The container must outlive it.
    explicit ScanWiring(Container* in)
        : in_(in) {}

    SettingsState settings() const override { return in_->read(settingsProvider).state(); }
    // Comes from the server's state and not from the settings, so it is the port of a server that
    // exists. With no server the result is empty, and callers have to handle that before they use
    // a port.
    std::optional<int> serverPort() const override {
        const std::optional<ServerState>& server = in_->read(serverProvider).state();
        return server ? std::optional(server->port) : std::nullopt;
    }
    QList<FavoriteDevice> favourites() const override { return in_->read(favoriteDevicesProvider).state(); }
    QStringList legacyScanAddresses() const override {
        return in_->read(networkInfoProvider).legacyScanAddresses();
    }

    bool discoverable() const override { return in_->read(nearbyDevicesProvider).state().discoverable; }
    bool scanningNow() const override { return in_->read(nearbyDevicesProvider).state().scanningNow; }
    void setScanningNow(bool scanning) override { in_->read(nearbyDevicesProvider).setScanningNow(scanning); }
    // The task is passed straight on without being awaited here, so an exception inside it
    // surfaces where the caller awaits it. The other task methods of this class work the same way.
    QCoro::Task<void> refreshKnownDevices(bool force) override {
        return in_->read(nearbyDevicesProvider).refreshKnownDevices(force);
    }

    QCoro::Task<void> probeFavoriteDevices(QList<FavoriteDevice> favourites) override {
        return in_->read(nearbyScannerProvider).probeFavoriteDevices(std::move(favourites));
    }
    QCoro::Task<bool> scanCustomRange(QSet<QString> excluded, int port, QString rangeText) override {
        // The set and the text arrived by value and are not used again here, so they are moved on
        // to spare a copy.
        return in_->read(nearbyScannerProvider)
            .scanCustomRange(std::move(excluded), port, std::move(rangeText));
    }
    QCoro::Task<void> scanInterface(QSet<QString> excluded, QString localIp, int port,
                                    int poolSize) override {
        return in_->read(nearbyScannerProvider)
            .scanInterface(std::move(excluded), std::move(localIp), port, poolSize);
    }

    void announcePresence(bool force, bool burst) override {
        in_->read(multicastDiscoveryProvider).announcePresence(force, burst);
    }
    QCoro::Task<bool> restartMulticast() override {
        return in_->read(multicastDiscoveryProvider).restartMulticast();
    }

    QCoro::Task<void> startMdnsAdvertise(int port) override {
        return in_->read(mdnsServiceProvider).startMdnsAdvertise(port);
    }
    QCoro::Task<void> stopMdnsAdvertise() override {
        return in_->read(mdnsServiceProvider).stopMdnsAdvertise();
    }
    QCoro::Task<void> startMdnsBrowse() override { return in_->read(mdnsServiceProvider).startMdnsBrowse(); }
    QCoro::Task<void> stopMdnsBrowse() override { return in_->read(mdnsServiceProvider).stopMdnsBrowse(); }

private:
    Container* in_;
};

// The container owns the adapter, which lets the trigger refer to it without owning it. The
// unnamed namespace keeps other code from reading this provider.
const Provider<ScanWiring> scanWiringProvider{
    "scanWiringProvider", [](Container& container) { return std::make_shared<ScanWiring>(&container); }};

} // namespace

const Provider<ScanTrigger> scanTriggerProvider{
    "scanTriggerProvider", [](Container& container) {
        NetworkInfoNotifier& network = container.read(networkInfoProvider);
        Container* in = &container;
        ScanWiring& wiring = container.read(scanWiringProvider);
        // Made with plain new because the custom deleter below takes over the ownership. It has to
        // exist before the refresh object, which is given a reference to it.
        auto* trigger = new ScanTrigger(
            {.context = wiring,
             .nearby = wiring,
             .probes = wiring,
             .multicast = wiring,
             .mdns = wiring,
             .addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); }});
        auto* refresh = new NetworkChangeRefresh(network, *trigger);
        // The refresh goes first because it was given the trigger: in the other order it would
        // exist for a moment with a reference to a destroyed object. Capturing it in the deleter
        // also means that nobody else has to keep it, and that it lasts exactly as long as the
        // trigger.
        return std::shared_ptr<ScanTrigger>(trigger, [refresh](ScanTrigger* gone) {
            delete refresh;
            delete gone;
        });
    }};
