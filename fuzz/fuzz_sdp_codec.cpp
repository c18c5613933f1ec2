/*
 * Runs the general SDP check and then the codec check on the same text, with refusals caught
 * separately so that one does not hide the other.
 */
#include "FuzzInput.h"
#include "core/wire/ApiError.h"
#include "session/model/SdpChecks.h"

#include <QLoggingCategory>

// libFuzzer calls this once before the first input, so the filter holds for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every refused SDP logs a warning; the fuzzer's speed should not go to printing them.
    QLoggingCategory::setFilterRules(QStringLiteral("WebcamCodec.warning=false\nWebcamCodec.info=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sdp = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        checkSdp(QJsonValue(sdp), true);
    } catch (const FormatError&) {
    }
    for (const WebcamPreviewCodec codec : {WebcamPreviewCodec::vp8, WebcamPreviewCodec::h264}) {
        // Caught inside the loop, so a text refused for vp8 is still tried for h264.
        try {
            checkSdpCodec(sdp, codec, QStringLiteral("fuzz"));
        } catch (const ApiError&) {
        }
    }
    return 0;
}
