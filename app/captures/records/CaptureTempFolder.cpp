/*
 * Purges old captures from one folder and vets paths said to lie in it. Both jobs start from the
 * normalised path fixed at construction and also compare resolved paths, so an entry that resolves
 * outside the folder is neither deleted nor accepted. The purge logs and skips what it cannot read
 * or delete, while the check throws.
 */
#include "captures/records/CaptureTempFolder.h"

#include "captures/Loggers.h"
#include "captures/records/PathEntry.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/ApiError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// 24 h × 3600 s × 1,000,000 µs.
constexpr qint64 maxAgeMicros = 86'400'000'000;

} // namespace

CaptureTempFolder::CaptureTempFolder(const QString& path)
    : path_(normalisedAbsolutePath(path)) {}

int CaptureTempFolder::purgeCaptureTemp(Instant now) const {
    const PathEntryType type = pathEntryType(path_);
    if (type == PathEntryType::absent)
        return 0;
    if (type != PathEntryType::directory)
        throw RecordPathError();
    // Anchored at both ends and lower case only, so a file with another name stays however old it
    // is.
    static const QRegularExpression captureName(QStringLiteral(
        "^(?:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?:_poster)?\\.(?:jpg|mp4)|"
        "[0-9a-f]{32}\\.manifest\\.json(?:\\.[0-9a-f]{32}\\.uploading)?)$"));
    const Instant cutoff = now.addMicroseconds(-maxAgeMicros);
    const QString folder = realPathOf(path_);
    int deleted = 0;
    const QStringList names =
        QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = path_ + u'/' + name;
        if (pathEntryType(path) != PathEntryType::file || !captureName.match(name).hasMatch())
            continue;
        const QDateTime modified = QFileInfo(path).lastModified();
        if (!modified.isValid()) {
            qCWarning(logRecordsProvider).noquote() << "Could not read the age of a capture file:" << path;
            continue;
        }
        // Only a strictly newer file is kept; one modified exactly at the cutoff goes on to
        // deletion.
        if (Instant::fromMicroseconds(modified.toMSecsSinceEpoch() * 1000) > cutoff)
            continue;
        if (!isStrictlyBelow(realPathOf(path), folder))
            continue;
        if (QFile::remove(path))
            ++deleted;
        else
            qCWarning(logRecordsProvider).noquote() << "Could not delete an old capture file:" << path;
    }
    return deleted;
}

void CaptureTempFolder::requireCaptureTempFile(const QString& path) const {
    const QString absolute = normalisedAbsolutePath(path);
    // The order matters: the textual test and the type test come first, so links are resolved only
    // for an entry that exists as a file.
    const bool inside = isStrictlyBelow(absolute, path_) && pathEntryType(absolute) == PathEntryType::file &&
                        isStrictlyBelow(realPathOf(absolute), realPathOf(path_));
    if (!inside)
        throw ApiError(422, QStringLiteral("capture-write-failed"));
}
