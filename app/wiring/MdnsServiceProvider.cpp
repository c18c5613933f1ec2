#include "wiring/MdnsServiceProvider.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "wiring/NearbyDevicesProvider.h"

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

const Provider<MdnsFollowsServer> mdnsFollowsServerProvider{
    "mdnsFollowsServerProvider", [](Container& container) {
        Container* in = &container;
        return std::make_shared<MdnsFollowsServer>(container.read(mdnsServiceProvider),
                                                   [in] { return in->read(settingsProvider).state().mdnsScan; });
    }};
