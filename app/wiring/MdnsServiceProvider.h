#pragma once

#include "core/Container.h"
#include "net/mdns/MdnsService.h"

// mDNS advertising of this installation's server and browsing for others, verified sightings feeding
// the nearby list.
extern const Provider<MdnsService> mdnsServiceProvider;

// The server's share of mDNS: advertising and browsing start with it when the mdnsScan setting is on,
// and stop with it.
QCoro::Task<void> startMdnsWithServer(MdnsService& mdns, bool mdnsOn, int port);
QCoro::Task<void> stopMdnsWithServer(MdnsService& mdns);
