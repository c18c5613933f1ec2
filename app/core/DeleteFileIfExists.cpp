/*
 * Two early returns drop whatever is not a regular file, so only a failed removal reaches the
 * throw.
 */
#include "core/DeleteFileIfExists.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

void deleteFileIfExists(const std::optional<QString>& path) {
    if (!path || path->isEmpty())
        return;
    // A link to a file passes this test, and the removal then takes the link, not its target.
    if (!QFileInfo(*path).isFile())
        return;
    QFile file(*path);
    if (!file.remove())
        throw std::runtime_error(
            QStringLiteral("Cannot delete %1: %2").arg(*path, file.errorString()).toStdString());
}
