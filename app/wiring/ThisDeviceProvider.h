#pragma once

#include "core/Container.h"
#include "core/DeviceInfo.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/ThisDeviceNotifier.h"
#include "net/network/NetworkInfoProvider.h"
#include "wiring/ServerProvider.h"

// This installation's own card, as the screens and pairing show it. Created after the network state,
// the server and the identity it reads, so the container disposes of it before them.
inline const Provider<ThisDeviceNotifier> thisDeviceProvider{
    "thisDeviceProvider", [](Container& container) {
        NetworkInfoNotifier& network = container.read(networkInfoProvider);
        return std::make_shared<ThisDeviceNotifier>(
            network, [&network] { return network.state().localIps; }, container.read(serverProvider),
            container.read(securityContextProvider), container.read(deviceInfoProvider));
    }};
