#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Trust in peers' self-signed certificates rests on fingerprints: any certificate is accepted, except
// while a pin exists for that address and port; then only a pinned fingerprint is. Pins last 120 s
// after their last renewal, and as long as someone holds them for an exchange with a known device.
// The fingerprint each endpoint last presented is remembered (at most 256 endpoints).
class PeerCertificatePins {
public:
    // Microseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 pinLifetimeMicros = 120'000'000;
    static constexpr qsizetype seenLimit = 256;

    explicit PeerCertificatePins(Clock clock = nullptr);

    // "ip:port" with the address in lower case.
    static QString endpointKey(const QString& ip, int port);

    // Pins the fingerprint (lower-cased) for 120 s, renewing an existing pin; expired pins go first.
    void addFingerprintPin(const QString& fingerprint, const QString& ip, int port);

    // Keeps the pin from expiring until the returned hold is released (then it lasts 120 s more):
    // for the whole of a session or transfer with a paired device.
    std::shared_ptr<void> holdFingerprintPin(const QString& fingerprint, const QString& ip, int port);

    // The check of every peer certificate: records the fingerprint, then accepts it unless unexpired
    // pins for the endpoint exist and none matches.
    bool verifyPeerCertificate(const QString& fingerprint, const QString& host, int port);

    std::optional<QString> seenFingerprint(const QString& ip, int port) const;
    // Whether pins for the endpoint exist that the fingerprint it last presented does not match.
    bool seenMismatchesPins(const QString& host, int port);
    bool hasPins(const QString& ip, int port) const;

private:
    struct Pin {
        qint64 expiry;
        int holds = 0;
    };
    using EndpointPins = QHash<QString, Pin>;

    void dropExpired(EndpointPins& pins, qint64 now) const;

    Clock clock_;
    QHash<QString, QString> seen_;
    QHash<QString, EndpointPins> pins_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
