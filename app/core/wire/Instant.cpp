/*
 * Reads the system clock, cut to whole microseconds, as a UTC Instant.
 */
#include "core/wire/Instant.h"

#include <chrono>

Instant Instant::nowUtc() {
    using namespace std::chrono;
    return fromMicroseconds(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}
