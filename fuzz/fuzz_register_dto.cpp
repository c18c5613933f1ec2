#include "FuzzInput.h"
#include "core/ControlCharacters.h"
#include "net/discovery/Device.h"
#include "net/discovery/RegisterDto.h"

namespace {

// Names are bounded in code points.
qsizetype characters(const QString& text) {
    return text.toUcs4().size();
}

bool printable(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (isControlCharacter(c))
            return false;
    return true;
}

} // namespace

// A hello body or an info reply, as the discovery routes and the requester read it, and the device it
// lists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const RegisterDto dto = RegisterDto::fromJson(readJsonObject(rawInput(data, size)));
        requireThat(characters(dto.alias) <= maxPeerNameLength && printable(dto.alias),
                    "alias bounded and printable");
        requireThat(!dto.deviceModel ||
                        (characters(*dto.deviceModel) <= maxPeerNameLength && printable(*dto.deviceModel)),
                    "model bounded and printable");
        requireThat(dto.fingerprint.size() <= maxFingerprintLength && printable(dto.fingerprint),
                    "fingerprint bounded and printable");
        requireRoundTrip(RegisterDto::fromJson(readJsonObject(dto.toJson())) == dto, "register dto");
        const Device device = deviceFromRegisterDto(dto, QStringLiteral("10.0.0.9"), 41291);
        requireThat(device.port >= 1 && device.port <= 65535, "listed port valid");
    } catch (const FormatError&) {
    }
    return 0;
}
