/*
 * Ties a request to a stored paired device by checking its claimed id and fingerprint against the
 * favourites, then against what the request itself presents.
 */
#include "net/pairing/PeerAuthentication.h"

#include "core/wire/WireIds.h"
#include "net/guards/RequestGuards.h"
#include "net/pairing/FavoriteDevicesNotifier.h"

bool fingerprintMatchesClaim(const QString& stored, const QString& claimed) {
    return constantTimeEquals(stored.toLower(), claimed.toLower());
}

std::optional<FavoriteDevice> findRequestPeer(const HttpRequest& request,
                                              const FavoriteDevicesNotifier& favorites) {
    const QString pairId = QString::fromUtf8(request.header("x-webcam-pair-id"));
    const QString fingerprint = QString::fromUtf8(request.header("x-webcam-fingerprint")).toLower();
    // An empty id or fingerprint ends here, before any lookup.
    if (pairId.isEmpty() || fingerprint.isEmpty())
        return std::nullopt;
    std::optional<FavoriteDevice> device = favorites.findPairedById(pairId);
    // The order matters: `device` is dereferenced only once it is known to hold a value.
    if (!device || !fingerprintMatchesClaim(device->fingerprint, fingerprint) ||
        !presentsFingerprint(request, fingerprint))
        return std::nullopt;
    return device;
}
