/*
 * Checks that turning start at login on and off creates, replaces and removes a desktop entry, and
 * that the program path is quoted for its Exec line. The folder and program path are passed in, so
 * the tests aim the code at a temporary directory. The steps of the first test build on each
 * other: the bytes saved after the first switch-on are the yardstick for the later ones.
 */
#include "desktop/AutoStart.h"

#include "support/LoggerLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing entry shows up as a failed content
// check in the caller.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders come first, because opening a file for writing does not create them. The
// fatal assertion ends only this helper: the calling test goes on after it.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AutoStart, TheEntryFollowsTheSettingAndReplacesOneForAnotherProgram) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/autostart"));
    const AutoStart autoStart(folder, QStringLiteral("/opt/vistaro/lumiview"));
    const QString entry = autoStart.entryPath();
    EXPECT_EQ(entry, folder + QStringLiteral("/vistaro.desktop"));

    // Off with no entry touches nothing.
    EXPECT_TRUE(autoStart.setAutoStart(false));
    EXPECT_FALSE(QFile::exists(entry));

    EXPECT_TRUE(autoStart.setAutoStart(true));
    const QByteArray written = contents(entry);
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(written.contains("\nExec=\"/opt/vistaro/lumiview\" /startup\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nType=Application\n"));
    // Named as the package information names the program, with the launcher entry's icon.
    EXPECT_TRUE(written.contains("\nName=Vistaro\n"));
    EXPECT_TRUE(written.contains("\nIcon=app.vistaro.Vistaro\n"));
    EXPECT_TRUE(autoStart.setAutoStart(true));
    EXPECT_EQ(contents(entry), written);

    // An entry of an older installation elsewhere is replaced by this program's.
    write(entry, "[Desktop Entry]\nType=Application\nExec=\"/old/place/lumiview\" /startup\n");
    EXPECT_TRUE(autoStart.setAutoStart(true));
    // Equality with the whole first entry also shows that nothing of the planted text is left
    // behind.
    EXPECT_EQ(contents(entry), written);

    EXPECT_TRUE(autoStart.setAutoStart(false));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(AutoStart, AFolderThatCannotBeWrittenReportsFalse) {
    QTemporaryDir home;
    // A file where the folder should be.
    const QString blocked = home.filePath(QStringLiteral("autostart"));
    // A plain file in the way stops even a root user, whom folder permissions would not.
    write(blocked, "not a folder");
    LoggerLines warnings("AutoStartHelper", QtWarningMsg);
    EXPECT_FALSE(AutoStart(blocked, QStringLiteral("/usr/bin/lumiview")).setAutoStart(true));
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].startsWith(QStringLiteral("Failed to save auto start")));
}

// Two layers of escaping meet here: a backslash in the path is doubled for the quoted argument and
// doubled again for the entry's string value, so one becomes four, while $ ends up with two
// backslashes before it. A percent sign is doubled, and a path that is empty or holds a line break
// gives no line at all.
TEST(AutoStart, TheProgramPathIsQuotedAsTheEntryFormatAsks) {
    const struct {
        QString program;
        std::optional<QString> exec;
    } cases[] = {
        {QStringLiteral("/usr/bin/lumiview"), QStringLiteral("\"/usr/bin/lumiview\" /startup")},
        {QStringLiteral("/home/a b/lumiview"), QStringLiteral("\"/home/a b/lumiview\" /startup")},
        {QStringLiteral("/x/$HOME`id`/\"q\""),
         QStringLiteral("\"/x/\\\\$HOME\\\\`id\\\\`/\\\\\"q\\\\\"\" /startup")},
        {QStringLiteral("/x/back\\slash"), QStringLiteral("\"/x/back\\\\\\\\slash\" /startup")},
        {QStringLiteral("/x/100%"), QStringLiteral("\"/x/100%%\" /startup")},
        {QStringLiteral("/x/line\nbreak"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AutoStart::execLine(test.program), test.exec) << test.program.toStdString();
}

} // namespace
