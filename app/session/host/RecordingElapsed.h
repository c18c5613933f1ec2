#pragma once

#include "core/wire/Instant.h"

#include <algorithm>

// Whole milliseconds from a recording's start to now, truncated; 0 while the start lies ahead.
inline qint64 recordingElapsedMs(const Instant& startedAt) {
    const qint64 micros = Instant::nowUtc().microsecondsSinceEpoch() - startedAt.microsecondsSinceEpoch();
    return std::max<qint64>(0, micros / 1000);
}
