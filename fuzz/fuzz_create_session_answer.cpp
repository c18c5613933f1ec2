/*
 * Feeds arbitrary bytes to the create-session answer reader; an answer it accepts must survive
 * being written as JSON and read again, or the process aborts.
 */
#include "FuzzInput.h"
#include "session/model/CreateSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const CreateSessionAnswer answer = parseCreateSessionAnswer(decodedInput(data, size));
        requireRoundTrip(parseCreateSessionAnswer(decodeJson(createSessionAnswerJson(answer))) == answer,
                         "create answer");
    } catch (const FormatError&) {
    }
    return 0;
}
