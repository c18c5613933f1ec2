#include "captures/records/PathEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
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
