/*
 * Supplies the mDNS service with its context, the nearby list and a log function, and supplies the
 * object that makes it follow the server. MdnsWiring answers from the container's current state,
 * so a changed setting, certificate or address list is seen at the next call without rebuilding
 * the service.
 */
#include "wiring/MdnsServiceProvider.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "wiring/NearbyDevicesProvider.h"

namespace {

// What mDNS reads of this installation, read from the container on each call.
class MdnsWiring : public MdnsContext {
public:
    explicit MdnsWiring(Container* in)
        : in_(in) {}

    SettingsState settings() const override { return in_->read(settingsProvider).state(); }
    QString ownFingerprint() const override {
        return in_->read(securityContextProvider).state().certificateHash;
    }
    QStringList localIps() const override { return in_->read(networkInfoProvider).state().localIps; }

private:
    Container* in_;
};

const Provider<MdnsWiring> mdnsWiringProvider{
    "mdnsWiringProvider", [](Container& container) { return std::make_shared<MdnsWiring>(&container); }};

} // namespace

const Provider<MdnsService> mdnsServiceProvider{
    "mdnsServiceProvider", [](Container& container) {
        Container* in = &container;
        return std::make_shared<MdnsService>(MdnsService::Dependencies{
            .context = container.read(mdnsWiringProvider),
            .nearby = container.read(nearbyDevicesProvider),
            .addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); }});
    }};

// The service is passed as a function, so building the follower does not create it; that happens
// when the function is first called. The mdnsScan setting is likewise read at each call, not fixed
// at creation.
const Provider<MdnsFollowsServer> mdnsFollowsServerProvider{
    "mdnsFollowsServerProvider", [](Container& container) {
        Container* in = &container;
        return std::make_shared<MdnsFollowsServer>(
            [in]() -> MdnsService& { return in->read(mdnsServiceProvider); },
            [in] { return in->read(settingsProvider).state().mdnsScan; });
    }};
