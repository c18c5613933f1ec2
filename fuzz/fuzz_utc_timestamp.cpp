/*
 * Parses arbitrary text as an ISO date-time and requires a UTC instant to survive formatting and
 * the UTC reader.
 */
#include "FuzzInput.h"
#include "core/wire/UtcTimestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Unreadable text and instants not in UTC are passed over.
    if (const std::optional<Instant> instant = parseIsoDateTime(text); instant && instant->isUtc()) {
        const QString canonical = formatUtcTimestamp(*instant);
        requireRoundTrip(parseUtcTimestamp(canonical) == *instant, "timestamp");
    }
    return 0;
}
