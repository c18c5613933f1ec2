/*
 * Tells what a path names, how two paths relate and what a folder holds, by calling POSIX directly
 * with the name in the file system's encoding. A single look-up and the fallback inside a listing
 * share typeOfStatus, so both classify alike and neither follows a link. listDirectory is the walk
 * of forEachDirectoryEntry with each name decoded into a QString. Failures come back as values: a
 * type, an empty text, false or an empty list.
 */
#include "captures/records/PathEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The type of what lstat or fstatat (without following links) answered, given its result.
PathEntryType typeOfStatus(int result, const struct stat& info) {
    // ENOTDIR means a parent in the path is no folder, so nothing can exist there. Another
    // failure, such as a missing permission, does not prove absence and gives other.
    if (result != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathEntryType::absent : PathEntryType::other;
    if (S_ISLNK(info.st_mode))
        return PathEntryType::link;
    if (S_ISREG(info.st_mode))
        return PathEntryType::file;
    if (S_ISDIR(info.st_mode))
        return PathEntryType::directory;
    return PathEntryType::other;
}

} // namespace

PathEntryType pathEntryType(const QString& path) {
    struct stat info {};
    const int result = ::lstat(QFile::encodeName(path).constData(), &info);
    return typeOfStatus(result, info);
}

QString normalisedAbsolutePath(const QString& path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString realPathOf(const QString& path) {
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), resolved) == nullptr)
        return QString();
    return QFile::decodeName(resolved);
}

bool isStrictlyBelow(const QString& candidate, const QString& folder) {
    if (folder.isEmpty())
        return false;
    // The separator keeps /data/rec from matching /data/records. Only text is compared, so both
    // paths need to be normalised first.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return candidate.size() > prefix.size() && candidate.startsWith(prefix);
}

bool forEachDirectoryEntry(const QString& path,
                           const std::function<void(const char*, PathEntryType)>& visit) {
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        PathEntryType type = PathEntryType::other;
        switch (entry->d_type) {
        case DT_REG:
            type = PathEntryType::file;
            break;
        case DT_DIR:
            type = PathEntryType::directory;
            break;
        case DT_LNK:
            type = PathEntryType::link;
            break;
        // Only when the listing gives no type is the entry asked about, relative to the open
        // folder.
        case DT_UNKNOWN: {
            struct stat info {};
            const int result = ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW);
            type = typeOfStatus(result, info);
            break;
        }
        default:
            break;
        }
        // The name lies in storage of readdir, valid until the next call; visit must copy what it
        // keeps.
        visit(name, type);
    }
    ::closedir(dir);
    return true;
}

std::vector<DirectoryEntry> listDirectory(const QString& path) {
    std::vector<DirectoryEntry> entries;
    forEachDirectoryEntry(path, [&](const char* name, PathEntryType type) {
        entries.push_back({QFile::decodeName(name), type});
    });
    return entries;
}
