#include "i18n/LanguageFolder.h"

#include "core/InstalledData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LanguageFolder, TheNamedFolderThenTheInstallationBesideTheProgram) {
    QTemporaryDir root;
    const QString named = root.filePath(QStringLiteral("named"));
    const QString installed = root.filePath(QStringLiteral("prefix/bin"));
    const QString bare = root.filePath(QStringLiteral("elsewhere/bin"));
    const QString installedLanguages = installedDataFolder(installed) + QStringLiteral("/vistaro/i18n");
    for (const QString& folder : {named, installed, bare, installedLanguages})
        ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        QString environment;
        QString programFolder;
        QString expected;
    } cases[] = {
        {named, installed, named},
        {named, bare, named},
        // A named folder that does not exist is passed over.
        {root.filePath(QStringLiteral("missing")), installed, installedLanguages},
        {QString(), installed, installedLanguages},
        {QString(), bare, QString()},
    };
    const QByteArray given = qgetenv("VISTARO_LANGUAGE_DIR");
    for (const auto& test : cases) {
        qputenv("VISTARO_LANGUAGE_DIR", test.environment.toUtf8());
        EXPECT_EQ(findLanguageFolder(test.programFolder), QDir::cleanPath(test.expected))
            << test.environment.toStdString() << " " << test.programFolder.toStdString();
    }
    qputenv("VISTARO_LANGUAGE_DIR", given);
}
