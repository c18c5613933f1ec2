#include "i18n/LanguageFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString findLanguageFolder() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VISTARO_LANGUAGE_DIR");
    if (!fromEnvironment.isEmpty()) {
        candidates.append(fromEnvironment);
    }
    const QString programFolder = QCoreApplication::applicationDirPath();
    candidates.append(programFolder + QStringLiteral("/data/i18n"));
    candidates.append(programFolder + QStringLiteral("/../share/vistaro/i18n"));
    candidates.append(QStringLiteral(VISTARO_SOURCE_LANGUAGE_DIR));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        }
    }
    return {};
}
