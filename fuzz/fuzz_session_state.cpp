/*
 * Puts an accepted session state document through two round trips, first as it was read and then
 * as its live copy.
 */
#include "FuzzInput.h"
#include "session/model/SessionStateDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const SessionStateDocument document = parseSessionStateDocument(decodedInput(data, size));
        requireRoundTrip(parseSessionStateDocument(decodeJson(sessionStateDocumentJson(document))) ==
                             document,
                         "session state document");
        // The live copy of any accepted document is a document the reader accepts too.
        const SessionStateDocument live = withLiveElapsed(document);
        // Compared with the live copy, not with the document it came from, since the two need not
        // be equal.
        requireRoundTrip(parseSessionStateDocument(decodeJson(sessionStateDocumentJson(live))) == live,
                         "live session state document");
    } catch (const FormatError&) {
    }
    return 0;
}
