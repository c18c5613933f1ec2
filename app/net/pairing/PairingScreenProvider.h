#pragma once

#include "core/Container.h"
#include "net/pairing/PairingScreen.h"

// The one pairing screen of this installation, which the pairing pages and both sides of pairing share.
inline const Provider<PairingScreen> pairingScreenProvider{
    "pairingScreenProvider", [](Container&) { return std::make_shared<PairingScreen>(); }};
