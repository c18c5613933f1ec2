#pragma once

#include "net/identity/PrivateKeySealer.h"
#include "net/identity/StoredSecurityContext.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class PreferencesStore;

// A new identity: an RSA key and its self-signed certificate. The key generation runs on a worker
// thread; the task completes on the awaiting thread. Throws IdentityError when OpenSSL fails.
QCoro::Task<StoredSecurityContext> generateSecurityContext();

// The form in which the private key body is written to the preferences (never the plain body).
// Throws IdentityError when no sealing key can be had.
QString sealPrivateKey(const QString& privateKeyBody,
                       const PrivateKeySealer& sealer = PrivateKeySealer::forCurrentUser());

// The identity from the preferences "key", "cert" and "fingerprint" (PreferenceKeys); a sealed key is
// unsealed, a plain key body is read as it is. Throws IdentityError when an entry is missing or the key
// cannot be unsealed.
StoredSecurityContext
readStoredSecurityContext(const PreferencesStore& preferences,
                          const PrivateKeySealer& sealer = PrivateKeySealer::forCurrentUser());

// Why the preferences hold no usable identity: an entry missing, a key that cannot be unsealed (also
// logged), a certificate or key that the TLS contexts could not load; nothing when it is usable. The
// start-up makes a new identity when there is a reason.
std::optional<QString>
unusableStoredIdentity(const PreferencesStore& preferences,
                       const PrivateKeySealer& sealer = PrivateKeySealer::forCurrentUser());
