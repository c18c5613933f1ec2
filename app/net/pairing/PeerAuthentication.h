#pragma once

#include "net/http/HttpRequest.h"

class FavoriteDevicesNotifier;

// The paired-device check of authenticated routes: a completed pairing whose id equals
// "x-webcam-pair-id" and whose fingerprint equals "x-webcam-fingerprint" (letter case aside), and a
// TLS client certificate with that same fingerprint. The headers alone are public and prove nothing.
bool isPairedDeviceRequest(const HttpRequest& request, const FavoriteDevicesNotifier& favorites);
