#pragma once

#include <QCoreApplication>
#include <QString>

// The data folder of the installation that holds the program folder ("share" beside "bin"), where the
// program finds the files installed with it. The build tree holds them in the same place relative to
// the program, so a program run from its build tree finds them too.
QString installedDataFolder(const QString& programFolder = QCoreApplication::applicationDirPath());

// What the desktop knows the program by: its launcher entry, its icon and its metadata carry this name.
QString applicationId();
