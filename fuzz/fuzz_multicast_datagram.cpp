/*
 * Passes the raw bytes, not a decoded JSON value, to the announcement reader and checks the limits
 * that go with the kind it returns.
 */
#include "FuzzInput.h"
#include "net/discovery/RegisterDto.h"
#include "net/multicast/Announcement.h"

#include <stdexcept>

// One datagram received on the multicast group, as the listener reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::optional<Announcement> announcement = Announcement::read(rawInput(data, size));
        // No announcement is an ordinary outcome, as is a runtime_error from the reader: both end
        // the input without a crash report.
        if (!announcement)
            return 0;
        requireThat(announcement->fingerprint.size() <= maxFingerprintLength, "fingerprint bounded");
        switch (announcement->kind) {
        case Announcement::Kind::endpoint:
            // Both ends are accepted: 1 and 65535 pass, while 0 aborts.
            requireThat(announcement->port >= 1 && announcement->port <= 65535, "port valid");
            break;
        case Announcement::Kind::invalidPort:
            requireThat(announcement->portText.size() <= Announcement::maxShownPortText, "port text bounded");
            break;
        case Announcement::Kind::exit:
            break;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
