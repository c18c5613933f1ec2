#include "captures/records/RecordsIndexLoader.h"

#include "captures/Loggers.h"
#include "captures/records/PathEntry.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QRegularExpression& idPattern() {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form;
}

bool isFileOrAbsent(const QString& path) {
    const PathEntryType type = pathEntryType(path);
    return type == PathEntryType::file || type == PathEntryType::absent;
}

void writeDurably(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written)
        throw RecordFileSystemError(QStringLiteral("Could not write the Record index file"), path);
}

void syncDirectory(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The entry of one index file, or the reason it cannot be used.
std::optional<RecordEntry> readIndexFile(const QString& path, const QString& name, QString& reason) {
    if (pathEntryType(path) != PathEntryType::file) {
        reason = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(RecordsIndexLoader::maxIndexFileBytes + 1);
    if (bytes.size() > RecordsIndexLoader::maxIndexFileBytes) {
        reason = QStringLiteral("larger than %1 bytes").arg(RecordsIndexLoader::maxIndexFileBytes);
        return std::nullopt;
    }
    try {
        RecordEntry entry = recordFromJson(readJsonObject(bytes, "not a JSON object"));
        validateRecordEntry(entry);
        if (name != entry.id + QLatin1String(".json")) {
            reason = QStringLiteral("named after another record");
            return std::nullopt;
        }
        return entry;
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

} // namespace

RecordsIndexLoader::RecordsIndexLoader(const QString& recordsDirectory)
    : folder_(recordsDirectory) {}

QString RecordsIndexLoader::ensureIndexFolder() const {
    folder_.ensureRecordsFolder();
    const QString path = folder_.resolveRecordFile(u".metadata");
    PathEntryType type = pathEntryType(path);
    if (type == PathEntryType::absent && !QDir().mkdir(path))
        throw RecordFileSystemError(QStringLiteral("Could not create the folder"), path);
    type = pathEntryType(path);
    if (type != PathEntryType::directory)
        throw RecordPathError();
    if (!isStrictlyBelow(realPathOf(path), realPathOf(folder_.path())))
        throw RecordPathError();
    return path;
}

RecordIndexLoad RecordsIndexLoader::loadRecordIndex() const {
    static const QRegularExpression partName(QStringLiteral("^[0-9a-f]{32}\\.json\\.part$"));
    static const QRegularExpression indexName(QStringLiteral("^[0-9a-f]{32}\\.json$"));
    const QString dir = ensureIndexFolder();
    RecordIndexLoad load;
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = dir + u'/' + name;
        if (partName.match(name).hasMatch() && pathEntryType(path) == PathEntryType::file) {
            if (!QFile::remove(path))
                throw RecordFileSystemError(QStringLiteral("Could not delete an interrupted index write"),
                                            path);
            continue;
        }
        if (!indexName.match(name).hasMatch())
            continue;
        QString reason;
        std::optional<RecordEntry> entry = readIndexFile(path, name, reason);
        if (!entry) {
            qCWarning(logRecordsProvider).noquote()
                << "Skipped an unreadable Record index file:" << name << reason;
            load.hadErrors = true;
            continue;
        }
        load.entries.append(std::move(*entry));
    }
    std::sort(load.entries.begin(), load.entries.end(), [](const RecordEntry& a, const RecordEntry& b) {
        if (a.requestedAt != b.requestedAt)
            return a.requestedAt > b.requestedAt;
        return a.id < b.id;
    });
    return load;
}

void RecordsIndexLoader::writeRecordIndex(const QList<RecordEntry>& entries,
                                          const QList<QString>& removedIds) const {
    const QString dir = ensureIndexFolder();
    for (const RecordEntry& entry : entries) {
        validateRecordEntry(entry);
        const QString target = dir + u'/' + entry.id + QLatin1String(".json");
        const QString part = target + QLatin1String(".part");
        if (!isFileOrAbsent(target) || !isFileOrAbsent(part))
            throw RecordPathError();
        writeDurably(part, recordToJson(entry));
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            throw RecordFileSystemError(QStringLiteral("Could not move the Record index file into place"),
                                        target);
    }
    for (const QString& id : removedIds) {
        if (!idPattern().match(id).hasMatch())
            throw RecordPathError();
        const QString target = dir + u'/' + id + QLatin1String(".json");
        const PathEntryType type = pathEntryType(target);
        if (type != PathEntryType::file && type != PathEntryType::absent)
            throw RecordPathError();
        if (type == PathEntryType::file && !QFile::remove(target))
            throw RecordFileSystemError(QStringLiteral("Could not delete the Record index file"), target);
    }
    syncDirectory(dir);
}
