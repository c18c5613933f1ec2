/*
 * Reads arbitrary bytes as a command result, then checks its camera bound and that its written
 * form reads back with the same id, revision, state and cameras.
 */
#include "FuzzInput.h"
#include "session/model/SessionCommand.h"

// A host's reply to a command that succeeded, as the controller reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const CommandResult result = parseCommandResult(decodedInput(data, size));
        // A result without a camera list passes; the size is looked at only when the list is
        // there.
        requireThat(!result.cameras || result.cameras->size() <= CommandResult::maxCameras,
                    "cameras bounded");
        const CommandResult again = parseCommandResult(decodeJson(commandResultJson(result)));
        requireRoundTrip(again.commandId == result.commandId && again.revision == result.revision &&
                             again.state == result.state && again.cameras == result.cameras,
                         "command result");
    } catch (const FormatError&) {
    }
    return 0;
}
