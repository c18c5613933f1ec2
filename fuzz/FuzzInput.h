#pragma once

#include "core/wire/FormatError.h"
#include "core/wire/StrictJson.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes as a decoded JSON value, as a peer's body reaches a reader.
inline QJsonValue decodedInput(const std::uint8_t* data, std::size_t size) {
    return decodeJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
}

// The fuzzer's bytes as they arrive.
inline QByteArray rawInput(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A reader's output must read back as itself: anything else is a bug worth a crash report.
inline void requireRoundTrip(bool same, const char* what) {
    if (!same) {
        std::fprintf(stderr, "%s does not read back as itself\n", what);
        std::abort();
    }
}

// A bound or rule that what a reader keeps must meet.
inline void requireThat(bool holds, const char* rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}
