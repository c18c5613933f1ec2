#pragma once

#include "core/Container.h"
#include "net/pairing/PairingHost.h"
#include "net/pairing/PairingRequester.h"
#include "net/pairing/PairingScreenProvider.h"

// Defined apart from the server's provider, whose pair route calls the host side: each reads the
// other only when called, never while being created.
extern const Provider<PairingHost> pairingHostProvider;
extern const Provider<PairingRequester> pairingRequesterProvider;
