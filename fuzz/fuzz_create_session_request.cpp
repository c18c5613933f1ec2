/*
 * Checks that a create-session request read from arbitrary bytes equals itself after a trip
 * through its own JSON; a FormatError just ends the input.
 */
#include "FuzzInput.h"
#include "session/model/CreateSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const CreateSessionRequest request = parseCreateSessionRequest(decodedInput(data, size));
        requireRoundTrip(parseCreateSessionRequest(decodeJson(createSessionRequestJson(request))) == request,
                         "create request");
    } catch (const FormatError&) {
    }
    return 0;
}
