/*
 * Holds the closed list of error codes and the membership test that apiErrorFromPeerReply and
 * parseStableErrorCode rely on to refuse any other text. The array's size is written out and must
 * change together with the list. Too small a size does not compile, while too large a one leaves
 * empty entries at the end, which an empty text would then match.
 */
#pragma once

#include <QLatin1String>
#include <QStringView>
#include <array>

// The stable error codes that peers exchange, in their fixed order. A code outside this set never
// travels in a document of ours.
inline constexpr std::array<QLatin1String, 41> stableErrorCodes = {
    QLatin1String("preview-codec-unavailable"),
    QLatin1String("preview-codec-mismatch"),
    QLatin1String("unpaired-devices"),
    QLatin1String("capture-device-required"),
    QLatin1String("view-webcam-not-allowed"),
    QLatin1String("take-photos-not-allowed"),
    QLatin1String("record-video-not-allowed"),
    QLatin1String("select-webcam-not-allowed"),
    QLatin1String("webcam-busy"),
    QLatin1String("session-not-found"),
    QLatin1String("invalid-session-token"),
    QLatin1String("session-not-ready"),
    QLatin1String("invalid-session-state"),
    QLatin1String("invalid-command"),
    QLatin1String("stale-revision"),
    QLatin1String("camera-permission-denied"),
    QLatin1String("camera-unavailable"),
    QLatin1String("camera-in-use"),
    QLatin1String("camera-disconnected"),
    QLatin1String("unsupported-camera-profile"),
    QLatin1String("unsupported-capture-quality"),
    QLatin1String("encoder-failed"),
    QLatin1String("capture-write-failed"),
    QLatin1String("finalization-failed"),
    QLatin1String("preview-negotiation-failed"),
    QLatin1String("ice-failed"),
    QLatin1String("recording-not-active"),
    QLatin1String("recording-already-active"),
    QLatin1String("recording-too-long"),
    QLatin1String("artifact-not-found"),
    QLatin1String("artifact-not-ready"),
    QLatin1String("invalid-artifact-manifest"),
    QLatin1String("invalid-upload-token"),
    QLatin1String("upload-in-progress"),
    QLatin1String("artifact-size-mismatch"),
    QLatin1String("artifact-hash-mismatch"),
    QLatin1String("artifact-too-large"),
    QLatin1String("invalid-media"),
    QLatin1String("insufficient-storage"),
    QLatin1String("transfer-expired"),
    QLatin1String("rate-limited"),
};

// Whether the text is one of the stable codes, compared exactly (case matters).
inline bool isStableErrorCode(QStringView text) {
    // A linear scan is enough for a list this short, and comparing against Latin-1 literals needs
    // no QString. The match covers the whole text, so "webcam" does not pass for "webcam-busy".
    for (QLatin1String code : stableErrorCodes)
        if (text == code)
            return true;
    // An empty text ends here as well, because every entry in the list has characters.
    return false;
}
