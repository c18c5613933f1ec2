#pragma once

#include "core/DeviceInfo.h"
#include "core/Notifier.h"
#include "net/discovery/Device.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/server/ServerNotifier.h"

#include <QStringList>
#include <functional>

// This installation's own card (see describeThisDevice), kept current: recomputed whenever the
// local addresses or the server's state change, and published only when the card changed.
class ThisDeviceNotifier : public Notifier<Device> {
public:
    // `network` announces changes of the addresses that `localIps` reads.
    ThisDeviceNotifier(const NotifierBase& network, std::function<QStringList()> localIps,
                       const ServerNotifier& server, const SecurityContextNotifier& identity,
                       DeviceInfo deviceInfo, QObject* parent = nullptr);

private:
    Device compute() const;
    void refresh();

    std::function<QStringList()> localIps_;
    const ServerNotifier& server_;
    const SecurityContextNotifier& identity_;
    DeviceInfo deviceInfo_;
};
