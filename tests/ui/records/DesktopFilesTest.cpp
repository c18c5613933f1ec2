#include "ui/records/DesktopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// The desktop's programs as a folder of its own names them: one program for plain text and none for
// anything else. A file that no program takes is reported, not handed to a launcher that says nothing.
TEST(DesktopFiles, OpensAFileOnlyWithAProgramRegisteredForItsType) {
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    // Set before GIO first reads the desktop's programs in this process.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        qputenv(variable, QDir(desktop.path()).filePath(QString::fromLatin1(variable)).toUtf8());
    // The system's file types without the system's programs.
    QDir().mkpath(desktop.filePath(QStringLiteral("XDG_DATA_DIRS")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"),
                            desktop.filePath(QStringLiteral("XDG_DATA_DIRS/mime"))));
    writeFile(desktop.filePath(QStringLiteral("XDG_DATA_HOME/applications/reader.desktop")),
              "[Desktop Entry]\nType=Application\nName=Reader\nExec=true %f\nMimeType=text/plain;\n");
    writeFile(desktop.filePath(QStringLiteral("XDG_CONFIG_HOME/mimeapps.list")),
              "[Default Applications]\ntext/plain=reader.desktop\n");

    struct Case {
        const char* file;
        QByteArray content;
        bool opened;
    };
    for (const Case& c : {Case{"notes.txt", "some words\n", true},
                          Case{"clip.vistaro-unknown", QByteArray("\x00\x01\x02\x03", 4), false}}) {
        SCOPED_TRACE(c.file);
        const QString path = desktop.filePath(QString::fromLatin1(c.file));
        writeFile(path, c.content);
        EXPECT_EQ(openWithDefaultProgram(path), c.opened);
    }
}

} // namespace
