#pragma once

#include "core/Container.h"
#include "net/multicast/MulticastDiscovery.h"
#include "net/multicast/MulticastService.h"

// Multicast announcements and their listener, feeding the nearby list; and the decisions of when they
// run, taken by the scans, the network refresh, quitting and sleeping.
extern const Provider<MulticastService> multicastServiceProvider;
extern const Provider<MulticastDiscovery> multicastDiscoveryProvider;
