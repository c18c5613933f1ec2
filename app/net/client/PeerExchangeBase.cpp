/*
 * Joins the pin check, the phase timer and the queued settling that exchanges build on.
 */
#include "net/client/PeerExchangeBase.h"

#include "net/client/PeerCertificatePins.h"
#include "net/guards/RequestGuards.h"

PeerExchangeBase::PeerExchangeBase(PeerCertificatePins& pins, QString host, int port)
    : host_(std::move(host))
    , port_(port)
    , pins_(pins) {
    timer_.setSingleShot(true);
}

bool PeerExchangeBase::accepts(const QSslCertificate& certificate) const {
    const QString fingerprint = certificateFingerprint(certificate);
    // An empty fingerprint is refused first, because an endpoint without pins would accept it.
    return !fingerprint.isEmpty() && pins_.verifyPeerCertificate(fingerprint, host_, port_);
}

void PeerExchangeBase::arm(const std::optional<std::chrono::milliseconds>& bound) {
    if (bound)
        timer_.start(*bound);
    else
        timer_.stop();
}

void PeerExchangeBase::settleLater() {
    // Bound to this object, so the queued call is dropped if the exchange is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            settled_ = true;
            Q_EMIT settled();
        },
        Qt::QueuedConnection);
}
