/*
 * Builds the device card and keeps it current: both change signals lead to refresh(), which
 * computes the whole card anew. The server and the identity are held by reference and must outlive
 * this object.
 */
#include "net/identity/ThisDeviceNotifier.h"

#include "net/identity/ThisDevice.h"

ThisDeviceNotifier::ThisDeviceNotifier(const NotifierBase& network, std::function<QStringList()> localIps,
                                       const ServerNotifier& server, const SecurityContextNotifier& identity,
                                       DeviceInfo deviceInfo, QObject* parent)
    : Notifier<Device>(Device{}, parent)
    , localIps_(std::move(localIps))
    , server_(server)
    , identity_(identity)
    , deviceInfo_(std::move(deviceInfo)) {
    // Only now are the members set that compute() reads, which is why the base starts with an
    // empty Device.
    setState(compute());
    connect(&network, &NotifierBase::changed, this, &ThisDeviceNotifier::refresh);
    // The identity is not watched, because it keeps its first value for the life of the process.
    connect(&server, &NotifierBase::changed, this, &ThisDeviceNotifier::refresh);
}

Device ThisDeviceNotifier::compute() const {
    std::optional<RunningServerInfo> running;
    if (const std::optional<ServerState>& server = server_.state())
        running = RunningServerInfo{server->port, server->alias};
    return describeThisDevice(localIps_(), running, identity_.state().certificateHash,
                              deviceInfo_.deviceModel);
}

void ThisDeviceNotifier::refresh() {
    Device next = compute();
    if (next != state())
        setState(std::move(next));
}
