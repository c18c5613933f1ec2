/*
 * Checks on a temporary folder that deleteFileIfExists removes a file and neither throws nor
 * deletes for an absent path, a missing file or a folder.
 */
#include "core/DeleteFileIfExists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DeleteFileIfExistsTest, OnlyARegularFileIsDeleted) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("media.mp4"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    ASSERT_TRUE(QDir().mkdir(folder));

    // This call also prepares the loop below, where the same path stands for one with nothing
    // there.
    deleteFileIfExists(file);
    EXPECT_FALSE(QFile::exists(file));
    // No path, a path with nothing there and a folder are all left alone.
    for (const std::optional<QString>& path :
         {std::optional<QString>(), std::optional(file), std::optional(folder)})
        EXPECT_NO_THROW(deleteFileIfExists(path));
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
