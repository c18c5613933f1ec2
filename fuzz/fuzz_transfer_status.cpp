/*
 * Reads arbitrary bytes as a transfer status document; one that is accepted must come back equal
 * from its own JSON, while a FormatError ends the input normally.
 */
#include "FuzzInput.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ArtifactTransferStatusDocument document =
            parseArtifactTransferStatusDocument(decodedInput(data, size));
        requireRoundTrip(parseArtifactTransferStatusDocument(
                             decodeJson(artifactTransferStatusDocumentToJson(document))) == document,
                         "transfer status");
    } catch (const FormatError&) {
    }
    return 0;
}
