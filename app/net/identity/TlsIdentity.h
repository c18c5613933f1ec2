#pragma once

#include "net/identity/StoredSecurityContext.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <functional>
#include <memory>
#include <optional>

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

// The identity that the peer clients offer, made the first time one of them connects: loading the
// TLS library and the key takes milliseconds that the window's first frame need not wait for.
class DeferredTlsIdentity {
public:
    explicit DeferredTlsIdentity(std::function<TlsIdentity()> make)
        : make_(std::move(make)) {}
    // One that is made already.
    static std::shared_ptr<const DeferredTlsIdentity> madeOf(TlsIdentity identity);

    // Made on the first call; what making it throws reaches the caller, and the next call tries again.
    const TlsIdentity& get() const;

private:
    std::function<TlsIdentity()> make_;
    mutable std::optional<TlsIdentity> identity_;
};
