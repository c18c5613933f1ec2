#include "i18n/LanguageFolder.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LanguageFolder, EnvironmentThenInstalledPlacesThenSourceTree) {
    QTemporaryDir named;
    const QString sourceFolder = QDir::cleanPath(sourcePath(QStringLiteral("assets/i18n")));

    qputenv("VISTARO_LANGUAGE_DIR", named.path().toUtf8());
    EXPECT_EQ(findLanguageFolder(), QDir::cleanPath(named.path()));

    // A named folder that does not exist is passed over; a program in the build tree reads the
    // source tree's files.
    qputenv("VISTARO_LANGUAGE_DIR", named.filePath(QStringLiteral("missing")).toUtf8());
    EXPECT_EQ(findLanguageFolder(), sourceFolder);

    qunsetenv("VISTARO_LANGUAGE_DIR");
    EXPECT_EQ(findLanguageFolder(), sourceFolder);
}
