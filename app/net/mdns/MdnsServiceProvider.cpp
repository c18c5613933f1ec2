/*
 * Wires the mDNS service into the container and starts and stops it with the server. The service
 * gets its settings, identity and addresses through a small adapter, and its log lines go to the
 * network log. The start and stop coroutines run advertising and browsing one after the other and
 * check in between that the service still exists.
 */
#include "net/mdns/MdnsServiceProvider.h"

#include "core/SettingsNotifier.h"
#include "core/log/NetworkLogNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/nearby/NearbyDevicesProvider.h"
#include "net/network/NetworkInfoProvider.h"

#include <QPointer>

namespace {

// What mDNS reads of this installation, read from the container on each call.
class MdnsWiring : public MdnsContext {
public:
    // Keeps a plain pointer, so the container must outlive this object.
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
        // The service holds references and this pointer, all of which depend on the container
        // staying alive. The log is looked up for each line.
        Container* in = &container;
        return std::make_shared<MdnsService>(MdnsService::Dependencies{
            .context = container.read(mdnsWiringProvider),
            .nearby = container.read(nearbyDevicesProvider),
            .addLog = [in](const QString& line) { in->read(networkLogProvider).addLog(line); }});
    }};

namespace {

QCoro::Task<void> startMdnsWithServer(MdnsService& mdns, bool mdnsOn, int port) {
    if (!mdnsOn)
        co_return;
    // The service can be destroyed while the advertisement starts, and the reference would then
    // dangle.
    QPointer<MdnsService> service(&mdns);
    co_await mdns.startMdnsAdvertise(port);
    if (service)
        co_await mdns.startMdnsBrowse();
}

// Browsing stops even when stopping the advertisement failed; the first failure is passed on.
QCoro::Task<void> stopMdnsWithServer(MdnsService& mdns) {
    QPointer<MdnsService> service(&mdns);
    // Any exception type is kept here, so that browsing is stopped before the failure reaches the
    // caller. If stopping the browsing throws as well, that exception leaves first and this one is
    // not rethrown.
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

} // namespace

const Provider<MdnsWithServer> mdnsWithServerProvider{
    "mdnsWithServerProvider", [](Container& in) { return std::make_shared<MdnsWithServer>(&in); }};

// The setting is read once, when the server has started; a later change does not affect this
// start.
QCoro::Task<void> MdnsWithServer::afterStart(int port) {
    return startMdnsWithServer(in_->read(mdnsServiceProvider), in_->read(settingsProvider).state().mdnsScan,
                               port);
}

// The setting is not asked, so mDNS also stops when it was switched off while the server ran.
QCoro::Task<void> MdnsWithServer::beforeStop() {
    return stopMdnsWithServer(in_->read(mdnsServiceProvider));
}
