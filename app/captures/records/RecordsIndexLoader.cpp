#include "captures/records/RecordsIndexLoader.h"

#include "captures/Loggers.h"
#include "captures/records/PathEntry.h"
#include "captures/records/RecordErrors.h"
#include "core/Slices.h"
#include "core/wire/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>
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
bool isIdFileName(const char* name, const char* suffix) {
    const size_t length = std::strlen(name);
    if (length != 32 + std::strlen(suffix) || std::strcmp(name + 32, suffix) != 0)
        return false;
    for (size_t i = 0; i < 32; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

// One listed index file: its name ("<id>.json") and its type as the listing gave it.
struct IndexFile {
    std::array<char, 38> name;
    PathEntryType type;
};

// The bytes of the index file of that name in the open folder, read into the caller's buffer (never
// through a link), or the reason it cannot be read. The listing has already said that it is a regular
// file, so only its content is asked for: the name is looked up relative to the folder, and a regular
// file reads in full up to its end in one call, so a count short of the buffer is its end. Three calls
// to the system per file: open, read, close.
std::optional<QByteArrayView> readIndexBytes(int folder, const char* name, char* buffer, qsizetype capacity,
                                             QString& reason) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(strerror(errno));
        return std::nullopt;
    }
    qsizetype filled = 0;
    while (filled < capacity) {
        const size_t wanted = size_t(capacity - filled);
        const ssize_t count = ::read(fd, buffer + filled, wanted);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        filled += count;
        if (size_t(count) < wanted)
            break;
    }
    ::close(fd);
    return QByteArrayView(buffer, filled);
}

// The entry of one index file, listed with its type, in the open index folder; or the reason it cannot
// be used. buffer holds one byte more than the largest file read, to tell a larger one.
std::optional<RecordEntry> readIndexFile(int folder, const IndexFile& file, char* buffer, QString& reason) {
    if (file.type != PathEntryType::file) {
        reason = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    const std::optional<QByteArrayView> bytes =
        readIndexBytes(folder, file.name.data(), buffer, RecordsIndexLoader::maxIndexFileBytes + 1, reason);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > RecordsIndexLoader::maxIndexFileBytes) {
        reason = QStringLiteral("larger than %1 bytes").arg(RecordsIndexLoader::maxIndexFileBytes);
        return std::nullopt;
    }
    try {
        RecordEntry entry = recordFromJsonText(*bytes, "not a JSON object");
        validateRecordEntry(entry);
        // The listed name is 32 characters and ".json": the 32 must be the id.
        if (QLatin1StringView(file.name.data(), 32) != entry.id) {
            reason = QStringLiteral("named after another record");
            return std::nullopt;
        }
        return entry;
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// What one reading thread read: the entries in the store's order, and the files it could not use.
struct Share {
    QList<RecordEntry> entries;
    QList<QPair<QString, QString>> unreadable; // file name, reason
};

// Eight threads whatever the machine: most of a file's cost is the system's (opening, reading,
// closing), and with fewer the reading waits on its locks even on two cores, while more spend their
// time spinning on those locks. A folder of fewer files than this is read by the listing thread alone.
constexpr size_t readingThreads = 8;
constexpr qsizetype filesForHelpers = 512;

// The index files found so far, handed out in batches to the threads that read them while the listing
// goes on.
class ListedIndexFiles {
public:
    static constexpr size_t batchSize = 128;

    // Adds the files found since the last call and empties `found`; returns how many they were.
    qsizetype add(std::vector<IndexFile>& found) {
        const qsizetype added = qsizetype(found.size());
        {
            const std::lock_guard lock(mutex_);
            files_.insert(files_.end(), found.begin(), found.end());
        }
        found.clear();
        more_.notify_all();
        return added;
    }
    // No more files come; the threads waiting for some stop once every file is taken.
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        more_.notify_all();
    }
    // The next batch, waiting for the listing to find it; false once the listing is over and every file
    // was taken.
    bool take(std::vector<IndexFile>& batch) {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [&] { return handedOut_ < files_.size() || finished_; });
        const size_t end = std::min(files_.size(), handedOut_ + batchSize);
        batch.assign(files_.begin() + qsizetype(handedOut_), files_.begin() + qsizetype(end));
        handedOut_ = end;
        return !batch.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<IndexFile> files_;
    size_t handedOut_ = 0;
    bool finished_ = false;
};

// Fresh memory is given page by page as it is first written, one fault each, which costs microseconds
// on a virtual machine: tens of milliseconds for the merged list of a hundred thousand records. Several
// threads ask the system for those pages before the merge writes them. Only a hint: a system that does
// not take it (Linux before 5.14) gives the pages as they are written. Below a few MiB the faults cost
// less than starting the threads.
void populatePages(void* start, size_t bytes) {
    if (bytes < (size_t(4) << 20))
        return;
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(start) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(start) + bytes) & ~(page - 1);
    if (end <= first)
        return;
    runOnSlices(qsizetype((end - first) / page), int(readingThreads), [&](int, qsizetype from, qsizetype to) {
        ::madvise(reinterpret_cast<void*>(first + uintptr_t(from) * page), size_t(to - from) * page,
                  MADV_POPULATE_WRITE);
    });
}

// The shares' entries in the store's order, each unreadable file logged in the order of its name.
RecordIndexLoad mergedShares(std::vector<Share>& shares, qsizetype count) {
    RecordIndexLoad load;
    QList<QPair<QString, QString>> unreadable;
    for (const Share& read : shares)
        unreadable.append(read.unreadable);
    std::sort(unreadable.begin(), unreadable.end());
    for (const auto& [name, reason] : std::as_const(unreadable))
        qCWarning(logRecordsProvider).noquote()
            << "Skipped an unreadable Record index file:" << name << reason;
    load.hadErrors = !unreadable.isEmpty();
    load.entries.reserve(count);
    populatePages(load.entries.data(), size_t(count) * sizeof(RecordEntry));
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
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        throw RecordFileSystemError(QStringLiteral("Could not open the Record index folder"), dir);
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    // The files are independent: several threads read and check them, which is most of the start-up's
    // time with thousands of records. They start reading while the folder is still being listed, each
    // taking the next batch of files listed, and each orders what it read; the shares are merged.
    ListedIndexFiles listed;
    std::vector<Share> shares(readingThreads);
    auto readShare = [&](Share& mine) {
        const std::unique_ptr<char[]> buffer(new char[maxIndexFileBytes + 1]);
        std::vector<IndexFile> batch;
        while (listed.take(batch)) {
            for (const IndexFile& file : batch) {
                QString reason;
                if (std::optional<RecordEntry> entry = readIndexFile(folder, file, buffer.get(), reason))
                    mine.entries.append(std::move(*entry));
                else
                    mine.unreadable.append({QString::fromLatin1(file.name.data()), reason});
            }
        }
        std::sort(mine.entries.begin(), mine.entries.end(), comesFirst);
    };
    QStringList interrupted;
    qsizetype count = 0;
    bool readable = false;
    {
        // The other threads start once the listing has found enough files to share; they stop when the
        // listing is over and every file is taken, also when the listing fails.
        std::vector<std::jthread> helpers;
        const auto endListing = qScopeGuard([&] { listed.finish(); });
        std::vector<IndexFile> found;
        readable = forEachDirectoryEntry(dir, [&](const char* name, PathEntryType type) {
            if (type == PathEntryType::file && isIdFileName(name, ".json.part")) {
                interrupted.append(dir + u'/' + QLatin1StringView(name));
            } else if (isIdFileName(name, ".json")) {
                IndexFile& file = found.emplace_back(IndexFile{{}, type});
                std::memcpy(file.name.data(), name, file.name.size());
                if (found.size() == ListedIndexFiles::batchSize) {
                    count += listed.add(found);
                    if (helpers.empty() && count >= filesForHelpers)
                        for (size_t t = 1; t < shares.size(); ++t)
                            helpers.emplace_back(readShare, std::ref(shares[t]));
                }
            }
        });
        count += listed.add(found);
        listed.finish();
        if (readable) {
            for (const QString& path : std::as_const(interrupted))
                if (!QFile::remove(path))
                    throw RecordFileSystemError(QStringLiteral("Could not delete an interrupted index write"),
                                                path);
            readShare(shares.front());
        }
    }
    if (!readable)
        throw RecordFileSystemError(QStringLiteral("Could not list the Record index folder"), dir);
    return mergedShares(shares, count);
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
