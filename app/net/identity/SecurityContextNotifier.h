#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/PersistenceService.h"
#include "net/identity/SecurityContext.h"
#include "net/identity/StoredSecurityContext.h"

// Holds this device's identity for the life of the process: read from the preferences when the
// container first asks for it, never changed afterwards.
class SecurityContextNotifier : public Notifier<StoredSecurityContext> {
public:
    explicit SecurityContextNotifier(StoredSecurityContext context)
        : Notifier<StoredSecurityContext>(std::move(context)) {}
};

// Reading it before the first start has stored an identity fails with IdentityError.
inline const Provider<SecurityContextNotifier> securityContextProvider{
    "securityContextProvider", [](Container& container) {
        return std::make_shared<SecurityContextNotifier>(
            readStoredSecurityContext(container.read(persistenceProvider).preferences()));
    }};
