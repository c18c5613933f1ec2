#pragma once

#include "core/Container.h"
#include "net/mdns/MdnsFollowsServer.h"
#include "net/mdns/MdnsService.h"

// mDNS advertising of this installation's server and browsing for others, verified sightings feeding
// the nearby list.
extern const Provider<MdnsService> mdnsServiceProvider;

// mDNS following the server's start and stop (see MdnsFollowsServer).
extern const Provider<MdnsFollowsServer> mdnsFollowsServerProvider;
