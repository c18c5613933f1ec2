#include "captures/media/MediaReaders.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/FormatError.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A received photo or poster's marker segments are walked before anything decodes it: any bytes must
// end in a picture size within the limits or a format error, never a crash or a read past the end.
// The first byte chooses between the photo's and the poster's limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool isPoster = data[0] & 1;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const MediaFacts facts = parseJpegFacts(buffer, isPoster);
        const qint64 maxSide = isPoster ? MediaLimits::posterMaxSide : MediaLimits::photoMaxSide;
        if (facts.width < 1 || facts.width > maxSide || facts.height < 1 || facts.height > maxSide ||
            facts.durationMs) {
            std::fprintf(stderr, "JPEG facts outside the limits\n");
            std::abort();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
