/*
 * Turns two build-time settings into the installation's data folder and the application's id.
 */
#include "core/InstalledData.h"

#include <QDir>

// cleanPath folds any ".." by text alone, without looking at the disk.
QString installedDataFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + u'/' + QStringLiteral(VISTARO_DATA_FROM_PROGRAM));
}

QString applicationId() {
    return QStringLiteral(VISTARO_APP_ID);
}
