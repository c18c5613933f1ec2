/*
 * Reads arbitrary bytes as a prepare reply and, if they are accepted, requires the reply's own
 * JSON to give an equal reply again.
 */
#include "FuzzInput.h"
#include "captures/transfer/ArtifactPrepareReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ArtifactPrepareReply reply = parseArtifactPrepareReply(decodedInput(data, size));
        requireRoundTrip(parseArtifactPrepareReply(decodeJson(artifactPrepareReplyToJson(reply))) == reply,
                         "prepare reply");
    } catch (const FormatError&) {
    }
    return 0;
}
