#include "captures/records/PathEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

PathEntryType pathEntryType(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathEntryType::absent : PathEntryType::other;
    if (S_ISLNK(info.st_mode))
        return PathEntryType::link;
    if (S_ISREG(info.st_mode))
        return PathEntryType::file;
    if (S_ISDIR(info.st_mode))
        return PathEntryType::directory;
    return PathEntryType::other;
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
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return candidate.size() > prefix.size() && candidate.startsWith(prefix);
}

std::vector<DirectoryEntry> listDirectory(const QString& path) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return entries;
    const QString prefix = path + u'/';
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        DirectoryEntry item{QFile::decodeName(name), PathEntryType::other};
        switch (entry->d_type) {
        case DT_REG:
            item.type = PathEntryType::file;
            break;
        case DT_DIR:
            item.type = PathEntryType::directory;
            break;
        case DT_LNK:
            item.type = PathEntryType::link;
            break;
        case DT_UNKNOWN:
            item.type = pathEntryType(prefix + item.name);
            break;
        default:
            break;
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
}
