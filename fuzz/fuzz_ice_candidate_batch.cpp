/*
 * Reads arbitrary bytes as a batch of ICE candidates and aborts unless the written list reads back
 * equal, with the same candidates in the same order.
 */
#include "FuzzInput.h"
#include "session/model/IceCandidateDto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const QList<IceCandidateDto> batch = parseIceCandidateBatch(decodedInput(data, size));
        requireRoundTrip(parseIceCandidateBatch(decodeJson(iceCandidateBatchJson(batch))) == batch,
                         "candidate batch");
    } catch (const FormatError&) {
    }
    return 0;
}
