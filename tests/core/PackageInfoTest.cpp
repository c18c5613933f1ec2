/*
 * Checks how a program's name and version are read from a metadata XML file, and which source wins
 * when that file is absent or broken. The helpers build small documents and write them to
 * temporary folders. PackageInfo::read is tested on single files with its error text, then
 * PackageInfo::of on a made-up installation, where log lines tell a missing file from an
 * unreadable one.
 */
#include "core/PackageInfo.h"

#include "core/InstalledData.h"
#include "support/LoggerLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, because opening a file for writing does not create them. The
// ASSERT returns only from this helper, so after a failed open the calling test still goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Wraps the children as they are, without checking them. A case can therefore leave its own
// elements open, and the closing component tag then no longer matches, which makes the whole
// document malformed.
QByteArray metadata(const QByteArray& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<component type=\"desktop-application\">\n"
           "  <id>app.vistaro.Vistaro</id>\n" +
           children + "</component>\n";
}

TEST(PackageInfo, TheComponentsNameAndNewestRelease) {
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<PackageInfo> expected;
    } cases[] = {
        {"a name and two releases",
         metadata("<name>Vistaro</name><releases><release version=\"1.0.2+5\" date=\"2026-12-24\"/>"
                  "<release version=\"1.0.1+4\"/></releases>"),
         PackageInfo{"Vistaro", "1.0.2+5"}},
        {"the translated names and a screenshot's texts are not the name",
         metadata("<name xml:lang=\"de\">Vistaro DE</name><screenshots><screenshot><name>Shot</name>"
                  "</screenshot></screenshots><name> Vistaro </name>"
                  "<releases><release version=\"2.1\"><description><p>x</p></description></release>"
                  "</releases>"),
         PackageInfo{"Vistaro", "2.1"}},
        {"no release", metadata("<name>Vistaro</name>"), std::nullopt},
        {"a release without version", metadata("<name>Vistaro</name><releases><release/></releases>"),
         std::nullopt},
        {"no name", metadata("<releases><release version=\"1.0\"/></releases>"), std::nullopt},
        {"not metadata", "<html><name>Vistaro</name></html>", std::nullopt},
        {"broken XML", metadata("<name>Vistaro</name><releases><release version=\"1.0\">"), std::nullopt},
        {"larger than metadata is",
         metadata("<name>Vistaro</name><releases><release version=\"1.0\"/></releases><!--" +
                  QByteArray(1024 * 1024, 'x') + "-->"),
         std::nullopt},
    };
    QTemporaryDir folder;
    for (const auto& test : cases) {
        const QString path = folder.filePath(QStringLiteral("metainfo.xml"));
        // Opening for writing truncates, so each case replaces the one before it under the same
        // path.
        write(path, test.bytes);
        QString error;
        EXPECT_EQ(PackageInfo::read(path, &error), test.expected) << test.what;
        // The error text is set exactly when no information comes back; a successful read leaves
        // it empty.
        EXPECT_EQ(error.isEmpty(), test.expected.has_value()) << test.what << ": " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(PackageInfo::read(folder.filePath(QStringLiteral("missing.xml")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PackageInfo, TheVersionTextLeavesOutTheBuild) {
    // The text ends before the plus sign, and a version without one is kept whole.
    EXPECT_EQ((PackageInfo{"Vistaro", "1.0.2+5"}).versionText(), QStringLiteral("1.0.2"));
    EXPECT_EQ((PackageInfo{"Vistaro", "2.0"}).versionText(), QStringLiteral("2.0"));
}

// The information of the installation beside the program; without one, the build's own, said on "Init".
TEST(PackageInfo, TheInstallationsOrElseTheBuilds) {
    QTemporaryDir prefix;
    const QString program = prefix.filePath(QStringLiteral("bin"));
    QDir().mkpath(program);
    const QString path = PackageInfo::metadataPath(program);
    EXPECT_EQ(path,
              installedDataFolder(program) + QStringLiteral("/metainfo/app.vistaro.Vistaro.metainfo.xml"));
    // No metadata lies under this folder, so this is the build's own information, the reference
    // for both fallbacks below. It is read before a collector exists, so a line it logs is not
    // counted there.
    const PackageInfo build = PackageInfo::of(prefix.filePath(QStringLiteral("elsewhere")));

    {
        LoggerLines lines("Init", QtInfoMsg);
        EXPECT_EQ(PackageInfo::of(program), build);
        ASSERT_EQ(lines.lines().size(), 1);
        EXPECT_TRUE(lines.lines()[0].startsWith(QStringLiteral("No package information at ") + path));
    }
    write(path, metadata("<name>Vistaro</name><releases><release version=\"7.8.9+1\"/></releases>"));
    // The same folder gave the build's information a moment ago, so the result follows the file
    // and is not remembered from the first call.
    EXPECT_EQ(PackageInfo::of(program), (PackageInfo{"Vistaro", "7.8.9+1"}));

    // The elements stay open, so the file exists but cannot be parsed. The result is the same
    // fallback as for a missing file, but the line is a warning instead of an information.
    write(path, "<component><name>");
    LoggerLines warnings("Init", QtWarningMsg);
    EXPECT_EQ(PackageInfo::of(program), build);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(
        warnings.lines()[0].startsWith(QStringLiteral("Cannot read the package information ") + path));
}

} // namespace
