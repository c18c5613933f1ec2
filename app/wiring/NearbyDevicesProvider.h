#pragma once

#include "core/Container.h"
#include "net/nearby/DiscoveryRequester.h"
#include "net/nearby/NearbyDevicesNotifier.h"
#include "net/nearby/NearbyScanner.h"

// Defined apart from the server's provider, whose discovery routes feed the list and whose state the
// list reads: each side reads the other only when called, never while being created.
extern const Provider<DiscoveryRequester> discoveryRequesterProvider;
extern const Provider<NearbyDevicesNotifier> nearbyDevicesProvider;
// The scans of favourites, address ranges and subnets that feed the list.
extern const Provider<NearbyScanner> nearbyScannerProvider;
