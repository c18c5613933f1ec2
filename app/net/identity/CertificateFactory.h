#pragma once

#include "net/identity/StoredSecurityContext.h"

// Makes this device's identity with OpenSSL: a fresh RSA key and the self-signed certificate that
// every peer sees in the TLS handshake.
namespace CertificateFactory {

// The name written as common name of issuer and subject.
inline constexpr const char* appName = "Vistaro";

// Days from the moment of generation to the end of the certificate's validity.
inline constexpr long validityDays = 15330;

// Blocks for the key generation (a fraction of a second to a few seconds): call it off the UI
// thread. Throws IdentityError when OpenSSL refuses a step.
StoredSecurityContext createSecurityContext();

} // namespace CertificateFactory
