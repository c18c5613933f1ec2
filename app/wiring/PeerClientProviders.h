/*
 * Creates the HTTP clients for talking to peers, with a TLS identity derived from the security
 * context by a function instead of being passed in ready made.
 */
#pragma once

#include "core/Container.h"
#include "net/client/PeerCertificatePinsProvider.h"
#include "net/client/PeerHttpClients.h"
#include "net/identity/DeferredTlsIdentity.h"
#include "net/identity/SecurityContextNotifier.h"

// The three clients, offering our identity's certificate and checking peers against the pins.
inline const Provider<PeerHttpClients> peerHttpClientsProvider{
    "peerHttpClientsProvider", [](Container& container) {
        // The lambda below holds this reference for as long as the deferred identity lives, so the
        // notifier must outlast it.
        SecurityContextNotifier& security = container.read(securityContextProvider);
        return std::make_shared<PeerHttpClients>(container.read(peerCertificatePinsProvider),
                                                 std::make_shared<const DeferredTlsIdentity>([&security] {
                                                     return TlsIdentity::fromContext(security.state());
                                                 }));
    }};
