/*
 * Checks how a given name becomes a relative path and how that path is placed under a target
 * folder, where folders are created as needed and a taken name gets a number unless overwriting is
 * asked for.
 */
#include "captures/records/ExportNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ExportNames, NamesBecomeSafeRelativePaths) {
    struct Case {
        QString name;
        QString path;
    };
    // Parts made of ".." are dropped, not resolved: "a/../b.jpg" keeps its "a".
    const Case cases[] = {
        {"CON.txt", "_CON.txt"},
        {"com1", "_com1"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"a/../b.jpg", "a/b.jpg"},
        {"...", "_"},
        {"", "file"},
        {"./..", "file"},
        {"/etc/passwd", "_/etc/passwd"},
        {"..\\..\\x.jpg", "x.jpg"},
        {"a//b", "a/b"},
        {"what?.jpg ", "what_.jpg"},
        {"tab\there\x7f", "tab_here\x7f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeExportPath(c.name), c.path) << c.name.toStdString();
}

TEST(ExportNames, DestinationsStayInTheFolderAndNeverOverwriteUnasked) {
    QTemporaryDir dir;
    const QString target = dir.filePath("Exports");
    EXPECT_EQ(exportDestinationPath(u"b.jpg", false, target), target + "/b.jpg");
    // Opening works because the call above has already created the Exports folder; the empty file
    // left behind takes the name.
    QFile(target + "/b.jpg").open(QIODevice::WriteOnly);
    EXPECT_EQ(exportDestinationPath(u"b.jpg", false, target), target + "/b-2.jpg");
    EXPECT_EQ(exportDestinationPath(u"b.jpg", true, target), target + "/b.jpg");
    // A link to nowhere counts as taken, although QFile::exists reports false for it.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), target + "/c.jpg"));
    EXPECT_EQ(exportDestinationPath(u"c.jpg", false, target), target + "/c-2.jpg");
    EXPECT_EQ(exportDestinationPath(u"../../sub/d.jpg", false, target), target + "/sub/d.jpg");
    EXPECT_TRUE(QDir(target + "/sub").exists());
}
