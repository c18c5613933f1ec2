#include "net/identity/DeferredTlsIdentity.h"

std::shared_ptr<const DeferredTlsIdentity> DeferredTlsIdentity::madeOf(TlsIdentity identity) {
    return std::make_shared<const DeferredTlsIdentity>([identity = std::move(identity)] { return identity; });
}

const TlsIdentity& DeferredTlsIdentity::get() const {
    if (!identity_)
        identity_ = make_();
    return *identity_;
}
