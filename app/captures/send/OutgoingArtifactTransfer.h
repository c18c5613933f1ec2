#pragma once

#include "artifacts/ArtifactTransferLayer.h"
#include "captures/transfer/ArtifactManifest.h"
#include "net/client/CancelToken.h"
#include "net/discovery/Device.h"

#include <QString>
#include <limits>
#include <memory>
#include <optional>

// One artifact that the sender owes the controller, from its hand-off until its lease expires.
struct OutgoingArtifactTransfer {
    int uploadAttempts = 0; // content uploads started, over all attempts
    int sendAttempts = 0;   // attempts started; never reset
    QString sessionId;
    QString pairId; // the id the controller gave this host, sent as "x-webcam-pair-id"
    Device peer;    // the controller's address, port, fingerprint and alias
    ArtifactManifest manifest;
    QString mediaPath;
    std::optional<QString> posterPath;
    QString manifestPath;
    bool keptLocally = false; // media and poster are this computer's own record copies: never deleted
    ArtifactProgressCallback onProgress;
    std::shared_ptr<CancelToken> cancelToken = std::make_shared<CancelToken>();
    int failures = 0; // failed attempts since queued or last resent
    double progress = 0.0;
    // Monotonic microseconds of the last media progress report.
    qint64 lastProgressAtUs = std::numeric_limits<qint64>::min() / 2;
    bool completed = false;
    bool canceled = false; // ended by the lease's expiry or by the controller
    bool polling = false;  // a status request is in flight
};
