#pragma once

#include "core/Container.h"
#include "net/client/PeerCertificatePins.h"

// One pin store per container, empty at first.
inline const Provider<PeerCertificatePins> peerCertificatePinsProvider{
    "peerCertificatePinsProvider", [](Container&) { return std::make_shared<PeerCertificatePins>(); }};
