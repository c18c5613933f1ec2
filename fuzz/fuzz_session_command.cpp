/*
 * Decodes arbitrary bytes into a session command and aborts if an accepted command changes when
 * written as JSON and read back.
 */
#include "FuzzInput.h"
#include "session/model/SessionCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const SessionCommand command = parseSessionCommand(decodedInput(data, size));
        requireRoundTrip(parseSessionCommand(decodeJson(sessionCommandJson(command))) == command,
                         "session command");
    } catch (const FormatError&) {
    }
    return 0;
}
