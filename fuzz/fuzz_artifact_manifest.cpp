/*
 * Reads the fuzzer's bytes as an artifact manifest and aborts unless its JSON reads back equal.
 */
#include "FuzzInput.h"
#include "captures/transfer/ArtifactManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ArtifactManifest manifest = parseArtifactManifest(decodedInput(data, size));
        const QByteArray written = artifactManifestToJson(manifest);
        requireRoundTrip(parseArtifactManifest(decodeJson(written)) == manifest, "manifest");
        // The result is dropped: the call only has to return or throw FormatError.
        encodeArtifactManifest(manifest);
    } catch (const FormatError&) {
    }
    return 0;
}
