#include "captures/media/MediaReaders.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/FormatError.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A received video's box tree is walked before anything decodes it: any bytes must end in facts
// within the limits or a format error, never a crash, a read past the end or a runaway walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const MediaFacts facts = parseMp4Facts(buffer);
        if (facts.width < 1 || facts.width > MediaLimits::videoMaxWidth || facts.height < 1 ||
            facts.height > MediaLimits::videoMaxHeight || !facts.durationMs || *facts.durationMs < 1 ||
            *facts.durationMs > MediaLimits::videoMaxDurationMs) {
            std::fprintf(stderr, "MP4 facts outside the limits\n");
            std::abort();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
