#include "core/wire/StableErrorCodes.h"

#include <QStringList>
#include <gtest/gtest.h>

// Every code the session engine answers with or writes into a document travels to peers that know
// only the stable set: each must be one of them, spelled exactly.
TEST(RaisedCodes, AreAllStableCodes) {
    const QStringList answered{
        "unpaired-devices",
        "invalid-session-token",
        "capture-device-required",
        "view-webcam-not-allowed",
        "take-photos-not-allowed",
        "record-video-not-allowed",
        "select-webcam-not-allowed",
        "camera-permission-denied",
        "session-not-found",
        "webcam-busy",
        "session-not-ready",
        "invalid-session-state",
        "invalid-command",
        "stale-revision",
        "recording-already-active",
        "recording-not-active",
        "rate-limited",
        "camera-in-use",
        "preview-negotiation-failed",
        "camera-unavailable",
        "unsupported-capture-quality",
        "capture-write-failed",
        "encoder-failed",
        "finalization-failed",
        "preview-codec-mismatch",
        "preview-codec-unavailable",
        "ice-failed",
    };
    const QStringList written{"preview-negotiation-failed", "camera-disconnected", "camera-unavailable",
                              "finalization-failed",        "artifact-not-ready",  "encoder-failed",
                              "capture-write-failed",       "recording-too-long"};
    for (const QString& code : answered + written)
        EXPECT_TRUE(isStableErrorCode(code)) << qPrintable(code);

    // End reasons go to logs only; none of them may pass for a stable code.
    const QStringList reasons{"session-ended",  "remote-request",  "reconnect-timeout", "negotiation-timeout",
                              "startup-failed", "session-cleared", "app-termination",   "sleep",
                              "app-disposed",   "unpaired",        "permission-revoked"};
    for (const QString& reason : reasons)
        EXPECT_FALSE(isStableErrorCode(reason)) << qPrintable(reason);
}
