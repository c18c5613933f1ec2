/*
 * Keeps two tables by endpoint: the pins that limit which fingerprints pass, and the fingerprint
 * last presented. Expiry is lazy: adding a pin sweeps all endpoints, a check only its own. An
 * endpoint whose last pin has gone accepts any fingerprint again.
 */
#include "net/client/PeerCertificatePins.h"

#include "net/guards/RateLimiter.h"

PeerCertificatePins::PeerCertificatePins(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&RateLimiter::monotonicMicros)) {}

QString PeerCertificatePins::endpointKey(const QString& ip, int port) {
    return ip.toLower() + u':' + QString::number(port);
}

void PeerCertificatePins::dropExpired(EndpointPins& pins, qint64 now) const {
    // A pin expiring exactly now stays; a held pin never expires.
    pins.removeIf([now](const auto& item) { return item.value().holds == 0 && item.value().expiry < now; });
}

void PeerCertificatePins::addFingerprintPin(const QString& fingerprint, const QString& ip, int port) {
    const qint64 now = clock_();
    for (auto it = pins_.begin(); it != pins_.end();) {
        dropExpired(*it, now);
        it = it->isEmpty() ? pins_.erase(it) : std::next(it);
    }
    Pin& pin = pins_[endpointKey(ip, port)][fingerprint.toLower()];
    // Only the expiry is written, so existing holds survive a renewal.
    pin.expiry = now + pinLifetimeMicros;
}

std::shared_ptr<void> PeerCertificatePins::holdFingerprintPin(const QString& fingerprint, const QString& ip,
                                                              int port) {
    addFingerprintPin(fingerprint, ip, port);
    const QString key = endpointKey(ip, port);
    const QString lower = fingerprint.toLower();
    ++pins_[key][lower].holds;
    std::weak_ptr<bool> alive = alive_;
    // A shared_ptr to null still runs its deleter when the last copy goes, which makes it a
    // release callback. The hold may outlive this store, so the weak pointer is checked before
    // `this` is touched.
    return std::shared_ptr<void>(nullptr, [this, alive, key, lower](void*) {
        if (alive.expired())
            return;
        auto endpoint = pins_.find(key);
        if (endpoint == pins_.end())
            return;
        auto pin = endpoint->find(lower);
        if (pin == endpoint->end())
            return;
        pin->holds = std::max(0, pin->holds - 1);
        // A pin added at 0 s and released at 300 s moves its expiry from 120 s to 420 s.
        pin->expiry = std::max(pin->expiry, clock_() + pinLifetimeMicros);
    });
}

bool PeerCertificatePins::verifyPeerCertificate(const QString& fingerprint, const QString& host, int port) {
    const QString key = endpointKey(host, port);
    const QString lower = fingerprint.toLower();
    // The table is emptied whole at the limit, so its size stays bounded without tracking ages.
    if (seen_.size() >= seenLimit)
        seen_.clear();
    // Recorded before the verdict, so a refused fingerprint is remembered too and
    // seenMismatchesPins can report it.
    seen_.insert(key, lower);
    auto endpoint = pins_.find(key);
    if (endpoint == pins_.end())
        return true;
    dropExpired(*endpoint, clock_());
    if (endpoint->isEmpty()) {
        pins_.erase(endpoint);
        return true;
    }
    return endpoint->contains(lower);
}

std::optional<QString> PeerCertificatePins::seenFingerprint(const QString& ip, int port) const {
    auto found = seen_.find(endpointKey(ip, port));
    return found == seen_.end() ? std::nullopt : std::optional(*found);
}

bool PeerCertificatePins::seenMismatchesPins(const QString& host, int port) {
    const QString key = endpointKey(host, port);
    auto endpoint = pins_.find(key);
    auto seen = seen_.find(key);
    if (endpoint == pins_.end() || seen == seen_.end())
        return false;
    dropExpired(*endpoint, clock_());
    return !endpoint->isEmpty() && !endpoint->contains(*seen);
}

// Expired pins that no sweep has removed yet still count here.
bool PeerCertificatePins::hasPins(const QString& ip, int port) const {
    return pins_.contains(endpointKey(ip, port));
}
