/*
 * Takes the first existing directory of two candidates, the VISTARO_LANGUAGE_DIR value before the
 * installed data folder; an override that is no directory is passed over, and an empty text means
 * neither was found.
 */
#include "i18n/LanguageFolder.h"

#include "core/InstalledData.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString findLanguageFolder(const QString& programFolder) {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VISTARO_LANGUAGE_DIR");
    if (!fromEnvironment.isEmpty()) {
        candidates.append(fromEnvironment);
    }
    candidates.append(installedDataFolder(programFolder) + QStringLiteral("/vistaro/i18n"));
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        }
    }
    return {};
}
