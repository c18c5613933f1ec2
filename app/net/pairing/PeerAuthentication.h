#pragma once

#include "net/http/HttpRequest.h"
#include "net/pairing/FavoriteDevice.h"

#include <optional>

class FavoriteDevicesNotifier;

// Whether a paired device's stored fingerprint is the one a request claims, letter case aside: both
// lowered, then compared in constant time.
bool fingerprintMatchesClaim(const QString& stored, const QString& claimed);

// The paired device that a request proves to be: a completed pairing whose id equals
// "x-webcam-pair-id" and whose fingerprint equals "x-webcam-fingerprint" (letter case aside), and a
// TLS client certificate with that same fingerprint. The headers alone are public and prove nothing.
std::optional<FavoriteDevice> findRequestPeer(const HttpRequest& request,
                                              const FavoriteDevicesNotifier& favorites);
