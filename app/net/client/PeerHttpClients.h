#pragma once

#include "net/client/PeerHttpClient.h"

// The three configured clients: quick probes, long-lived session calls, and artifact transfers.
struct PeerHttpClients {
    PeerHttpClients(PeerCertificatePins& pins, const std::shared_ptr<const DeferredTlsIdentity>& identity);
    PeerHttpClients(PeerCertificatePins& pins, const QSslCertificate& certificate, const QSslKey& key);

    PeerHttpClient probeClient;
    PeerHttpClient sessionClient;
    PeerHttpClient transferClient;
};
