#include "FuzzInput.h"
#include "captures/records/RecordEntry.h"
#include "captures/records/RecordErrors.h"

#include <QJsonDocument>

// An index file is read back from disk at every start; a damaged one must be skipped, never crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    try {
        const RecordEntry entry = recordFromJson(document.object());
        validateRecordEntry(entry);
        const QJsonDocument written = QJsonDocument::fromJson(recordToJson(entry));
        requireRoundTrip(recordFromJson(written.object()) == entry, "record entry");
    } catch (const FormatError&) {
    } catch (const RecordValidationError&) {
    }
    return 0;
}
