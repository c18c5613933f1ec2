#include "FuzzInput.h"
#include "session/model/PreflightReply.h"

// A host's answer to the preflight question, as the controller reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const PreflightReply reply = parsePreflightReply(decodedInput(data, size));
        requireRoundTrip(parsePreflightReply(decodeJson(reply.toJson())) == reply, "preflight reply");
    } catch (const FormatError&) {
    }
    return 0;
}
