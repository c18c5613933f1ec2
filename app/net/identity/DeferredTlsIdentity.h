#pragma once

#include "net/identity/TlsIdentity.h"

#include <functional>
#include <memory>
#include <optional>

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
