#include "wiring/MdnsServiceProvider.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "wiring/NearbyDevicesProvider.h"

#include <QPointer>

const Provider<MdnsService> mdnsServiceProvider{
    "mdnsServiceProvider", [](Container& container) {
        Container* in = &container;
        MdnsService::Dependencies deps;
        deps.settings = [in] { return in->read(settingsProvider).state(); };
        deps.ownFingerprint = [in] { return in->read(securityContextProvider).state().certificateHash; };
        deps.localIps = [in] { return in->read(networkInfoProvider).state().localIps; };
        deps.addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); };
        deps.findDeviceByFingerprint = [in](const QString& fingerprint) {
            return in->read(nearbyDevicesProvider).findDeviceByFingerprint(fingerprint);
        };
        deps.helloOnce = [in](QString ip, int port, std::optional<QString> fingerprint) {
            return in->read(nearbyDevicesProvider).helloOnce(std::move(ip), port, std::move(fingerprint));
        };
        deps.markPassivePresence = [in](const QString& fingerprint, PresenceSource source) {
            in->read(nearbyDevicesProvider).markPassivePresence(fingerprint, source);
        };
        deps.forgetMdnsPresence = [in](const QString& fingerprint, const QString& ip, int port) {
            in->read(nearbyDevicesProvider).forgetMdnsPresence(fingerprint, ip, port);
        };
        return std::make_shared<MdnsService>(std::move(deps));
    }};

QCoro::Task<void> startMdnsWithServer(MdnsService& mdns, bool mdnsOn, int port) {
    if (!mdnsOn)
        co_return;
    QPointer<MdnsService> service(&mdns);
    co_await mdns.startMdnsAdvertise(port);
    if (service)
        co_await mdns.startMdnsBrowse();
}

// Browsing stops even when stopping the advertisement failed; the first failure is passed on.
QCoro::Task<void> stopMdnsWithServer(MdnsService& mdns) {
    QPointer<MdnsService> service(&mdns);
    std::exception_ptr first;
    try {
        co_await mdns.stopMdnsAdvertise();
    } catch (...) {
        first = std::current_exception();
    }
    if (service)
        co_await mdns.stopMdnsBrowse();
    if (first)
        std::rethrow_exception(first);
}
