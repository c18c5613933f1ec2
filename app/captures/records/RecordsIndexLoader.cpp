#include "captures/records/RecordsIndexLoader.h"

#include "captures/Loggers.h"
#include "captures/records/PathEntry.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The store's order: newest requestedAt first, equal times by id.
bool comesFirst(const RecordEntry& a, const RecordEntry& b) {
    if (a.requestedAt != b.requestedAt)
        return a.requestedAt > b.requestedAt;
    return a.id < b.id;
}

// Whether the name is 32 lower-case hexadecimal digits followed by the suffix.
bool isIdFileName(QStringView name, QLatin1StringView suffix) {
    if (name.size() != 32 + suffix.size() || !name.endsWith(suffix))
        return false;
    for (qsizetype i = 0; i < 32; ++i) {
        const QChar c = name[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// Up to `limit` bytes of the regular file of that name in the open folder (never through a link), or the
// reason it cannot be read. Opened relative to the folder: the system looks up the name alone, not the
// whole path again for every file.
std::optional<QByteArray> readRegularFile(int folder, const QString& name, qint64 limit, QString& reason) {
    const int fd =
        ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(std::min<qint64>(limit, std::max<qint64>(info.st_size, 0) + 1)),
                     Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min<qsizetype>(limit, bytes.size() * 2));
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        filled += count;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

// The entry of one index file in the open index folder, or the reason it cannot be used.
std::optional<RecordEntry> readIndexFile(int folder, const QString& name, QString& reason) {
    const std::optional<QByteArray> read =
        readRegularFile(folder, name, RecordsIndexLoader::maxIndexFileBytes + 1, reason);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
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
    const QString dir = ensureIndexFolder();
    QStringList names;
    for (const DirectoryEntry& item : listDirectory(dir)) {
        if (item.type == PathEntryType::file && isIdFileName(item.name, QLatin1StringView(".json.part"))) {
            const QString path = dir + u'/' + item.name;
            if (!QFile::remove(path))
                throw RecordFileSystemError(QStringLiteral("Could not delete an interrupted index write"),
                                            path);
        } else if (isIdFileName(item.name, QLatin1StringView(".json"))) {
            names.append(item.name);
        }
    }
    // The files are independent: several threads read and check them, each its own share, which is
    // most of the start-up's time with thousands of records. Each thread also orders its share, and
    // the shares are merged.
    struct Share {
        QList<RecordEntry> entries;
        QList<QPair<QString, QString>> unreadable; // file name, reason
    };
    const qsizetype threads =
        names.size() < 512 ? 1 : qBound(1, int(std::thread::hardware_concurrency()), 16);
    const qsizetype share = (names.size() + threads - 1) / threads;
    std::vector<Share> shares(static_cast<size_t>(threads));
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        throw RecordFileSystemError(QStringLiteral("Could not open the Record index folder"), dir);
    auto readShare = [&](qsizetype t) {
        Share& mine = shares[size_t(t)];
        for (qsizetype i = t * share; i < std::min(names.size(), (t + 1) * share); ++i) {
            QString reason;
            if (std::optional<RecordEntry> entry = readIndexFile(folder, names.at(i), reason))
                mine.entries.append(std::move(*entry));
            else
                mine.unreadable.append({names.at(i), reason});
        }
        std::sort(mine.entries.begin(), mine.entries.end(), comesFirst);
    };
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threads; ++t)
        helpers.emplace_back(readShare, t);
    readShare(0);
    for (std::thread& helper : helpers)
        helper.join();
    ::close(folder);

    RecordIndexLoad load;
    load.entries.reserve(names.size());
    for (const Share& read : shares) {
        for (const auto& [name, reason] : read.unreadable)
            qCWarning(logRecordsProvider).noquote()
                << "Skipped an unreadable Record index file:" << name << reason;
        load.hadErrors = load.hadErrors || !read.unreadable.isEmpty();
    }
    // The newest of the shares' first entries comes next, until every share is taken.
    std::vector<qsizetype> next(shares.size(), 0);
    while (true) {
        qsizetype pick = -1;
        for (qsizetype t = 0; t < qsizetype(shares.size()); ++t) {
            const QList<RecordEntry>& entries = shares[size_t(t)].entries;
            if (next[size_t(t)] < entries.size() &&
                (pick < 0 || comesFirst(entries.at(next[size_t(t)]),
                                        shares[size_t(pick)].entries.at(next[size_t(pick)]))))
                pick = t;
        }
        if (pick < 0)
            break;
        load.entries.append(std::move(shares[size_t(pick)].entries[next[size_t(pick)]++]));
    }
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
