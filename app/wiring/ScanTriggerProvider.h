#pragma once

#include "core/Container.h"
#include "net/scan/ScanTrigger.h"

// The scans and the network refresh of this installation. Created on first use, together with the
// NetworkChangeRefresh that restarts mDNS and multicast after every change of the local network state.
//
// Discovery sends multicast and mDNS on every usable interface: a test that runs a real instance
// outside a private network namespace turns multicast_scan and mdns_scan off in its preferences.
extern const Provider<ScanTrigger> scanTriggerProvider;
