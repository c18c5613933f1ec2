/*
 * Wraps the C library's rename, encoding both paths for the file system and turning a non-zero
 * result into an exception with the errno text.
 */
#include "captures/transfer/MoveFileOnto.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

void moveFileOnto(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::runtime_error(QStringLiteral("Cannot move %1 onto %2: %3")
                                     .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}
