#pragma once

#include "artifacts/CaptureResult.h"
#include "artifacts/RecordEnums.h"
#include "artifacts/TransferEnums.h"
#include "core/wire/Instant.h"
#include "net/discovery/Device.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// A finished capture of a host session, as the session engine gives it to the sender side.
struct CapturedArtifact {
    QString artifactId;
    QString pairId; // the id the controller assigned to this installation, sent in "x-webcam-pair-id"
    Instant capturedAt;
    Device controller;
    RecordKind kind = RecordKind::photo;
    CaptureResult capture; // files, size, digest, dimensions, duration and poster
    CaptureQuality quality = CaptureQuality::standard;
    QString sessionId;
    QString webcamName; // the selected camera's name in the session
};

// Called by the sender side whenever an artifact's transfer state changes: the status, the progress
// from 0 to 1, whether a retry is possible and the stable error code, if any.
using ArtifactProgressCallback = std::function<void(ArtifactTransferStatus status, double progress,
                                                    bool retryAvailable, const std::optional<QString>& code)>;

// What either side of a webcam session uses of the transfer layer: one lease per session,
// the reservation of every artifact id the session captures, the hand-off of finished captures, and
// the expiry of leases when sessions, peers or the program end.
class ArtifactTransferLayer {
public:
    virtual ~ArtifactTransferLayer() = default;

    // A lease of the sending side for the session; 409 "webcam-busy" when the session has one.
    virtual void addSendingLease(const QString& pairId, const QString& leaseToken,
                                 const QString& sessionId) = 0;
    // A lease of the receiving side for a session this installation views, keeping only the token's
    // hash; 409 "webcam-busy" when the session has one.
    virtual void registerReceivingLease(const QString& pairId, const QString& leaseToken,
                                        const QString& sessionId) = 0;
    // Admits an artifact id to the session's lease: 404 "session-not-found" without a lease, 413
    // "rate-limited" with 100 reserved ids, 429 "rate-limited" with 8 active ones. An id reserved
    // already is accepted again unchanged.
    virtual void reserveArtifactInLease(const QString& sessionId, const QString& artifactId) = 0;
    // Gives back the reservation of an artifact that will never be sent.
    virtual void releaseArtifactReservation(const QString& sessionId, const QString& artifactId) = 0;
    // The session's lease ends 30 minutes from now (a later call moves the end).
    virtual void scheduleLeaseExpiry(const QString& sessionId) = 0;
    // Ends the session's lease at once; nothing without one.
    virtual QCoro::Task<void> expireTransferLease(QString sessionId) = 0;
    // Ends every lease held for that peer, one after the other; the first failure is passed on.
    virtual QCoro::Task<void> expireTransferLeasesOfPeer(QString pairId) = 0;
    // Ends every lease, one after the other; the first failure is passed on.
    virtual QCoro::Task<void> expireAllTransferLeases() = 0;
    // Completes once the sender side has accepted the artifact for sending; from then on it owns the
    // files and reports through `progress`. A failure leaves the files with the caller.
    virtual QCoro::Task<void> handOffCapturedArtifact(CapturedArtifact artifact,
                                                      ArtifactProgressCallback progress) = 0;
};
