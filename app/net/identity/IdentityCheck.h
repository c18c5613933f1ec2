#pragma once

#include "net/identity/StoredSecurityContext.h"

#include <QString>
#include <optional>

// Whether the TLS contexts can use a stored identity, read as they read it, without loading them:
// why not (the certificate or the private key does not load, or the key is not the certificate's),
// or nothing when they can.
std::optional<QString> identityLoadFailure(const StoredSecurityContext& context);
