#pragma once

#include "net/identity/StoredSecurityContext.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// This device's certificate and private key, ready for the TLS contexts of the server and of the
// peer clients.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey privateKey;

    // Rebuilds both PEM texts from the stored bodies. Throws IdentityError when Qt cannot load them.
    static TlsIdentity fromContext(const StoredSecurityContext& context);

    // Sets the local certificate and private key of a TLS configuration.
    void applyTo(QSslConfiguration& configuration) const;
};
