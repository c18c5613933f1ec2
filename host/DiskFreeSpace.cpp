/*
 * Asks statvfs about the path and turns its block count into bytes that fit a signed 64-bit
 * number.
 */
#include "host/DiskFreeSpace.h"

#include "channel/Loggers.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

std::optional<qint64> queryDiskFreeBytes(const QString& path) {
    // A NUL would cut the path short and ask about another directory.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    struct statvfs status {};
    if (statvfs(QFile::encodeName(path).constData(), &status) != 0) {
        qCWarning(logHost).noquote() << "Reading the free space of" << path
                                     << "failed:" << std::strerror(errno);
        return std::nullopt;
    }
    // Multiplied in 128 bits so that the product cannot overflow, then capped at the largest
    // qint64: 1000 blocks of 4096 bytes give 4096000.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(status.f_bavail) * status.f_frsize;
    return qint64(std::min<unsigned __int128>(bytes, std::numeric_limits<qint64>::max()));
}
