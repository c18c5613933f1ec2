#include "FuzzInput.h"
#include "captures/receive/UploadRequestHeaders.h"
#include "core/ControlCharacters.h"
#include "core/wire/WireIds.h"

#include <cstring>

namespace {

// A peer's header block as the server hands it on: one "name: value" per line, names in lower case.
QList<QPair<QByteArray, QByteArray>> headerFields(const QByteArray& block) {
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return fields;
}

void requirePrintable(const QString& text) {
    bool clean = text.size() <= 128;
    for (const char32_t c : text.toUcs4())
        clean = clean && !isControlCharacter(c);
    requireRoundTrip(clean, "printed header value");
}

} // namespace

// The first eight bytes give the length the framing parsed (none when they are all 0xff); the rest is
// the header block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    quint64 framed = 0;
    std::memcpy(&framed, data, 8);
    const std::optional<quint64> length = framed == ~quint64(0) ? std::nullopt : std::optional(framed);
    const QByteArray block(reinterpret_cast<const char*>(data + 8), qsizetype(size - 8));
    const UploadRequestHeaders read = readUploadRequestHeaders(headerFields(block), length);
    if (read.uploadToken)
        requireRoundTrip(isUploadTokenSyntax(*read.uploadToken), "upload token");
    requirePrintable(UploadRequestHeaders::printable(read.contentType));
    requirePrintable(UploadRequestHeaders::printable(read.contentLength));
    return 0;
}
