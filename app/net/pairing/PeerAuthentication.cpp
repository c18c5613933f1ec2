#include "net/pairing/PeerAuthentication.h"

#include "net/guards/RequestGuards.h"
#include "net/pairing/FavoriteDevicesNotifier.h"

bool isPairedDeviceRequest(const HttpRequest& request, const FavoriteDevicesNotifier& favorites) {
    const QString pairId = QString::fromUtf8(request.header("x-webcam-pair-id"));
    const QString fingerprint = QString::fromUtf8(request.header("x-webcam-fingerprint")).toLower();
    if (pairId.isEmpty() || fingerprint.isEmpty())
        return false;
    const auto device = favorites.findPairedById(pairId);
    return device && device->fingerprint.toLower() == fingerprint &&
           presentsFingerprint(request, fingerprint);
}
