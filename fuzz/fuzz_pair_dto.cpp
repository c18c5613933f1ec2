#include "FuzzInput.h"
#include "net/pairing/PairDto.h"

// A pairing request's body, as the pair route reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const PairDto dto = PairDto::fromJson(readJsonObject(rawInput(data, size)));
        requireThat(dto.info.alias.toUcs4().size() <= maxPeerNameLength, "alias bounded in code points");
        requireRoundTrip(PairDto::fromJson(readJsonObject(dto.toJson())) == dto, "pair dto");
    } catch (const FormatError&) {
    }
    return 0;
}
