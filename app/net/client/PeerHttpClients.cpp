/*
 * Builds three clients that share one pin store and identity and differ only in their bounds. The
 * values run connect, receive, send, idle, decompress: transfers get 10 s to connect and 120 s to
 * receive.
 */
#include "net/client/PeerHttpClients.h"

using namespace std::chrono_literals;

// Bounds of 30 days stand for "no practical bound" and are left open.
PeerHttpClients::PeerHttpClients(PeerCertificatePins& pins,
                                 const std::shared_ptr<const DeferredTlsIdentity>& identity)
    : probeClient({2s, 2s, 2s, 15s, true}, pins, identity)
    , sessionClient({std::nullopt, std::nullopt, std::nullopt, 15s, true}, pins, identity)
    , transferClient({10s, 120s, std::nullopt, 30s, false}, pins, identity) {}

PeerHttpClients::PeerHttpClients(PeerCertificatePins& pins, const QSslCertificate& certificate,
                                 const QSslKey& key)
    : PeerHttpClients(pins, DeferredTlsIdentity::madeOf(TlsIdentity{certificate, key})) {}
