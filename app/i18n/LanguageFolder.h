#pragma once

#include <QCoreApplication>
#include <QString>

// The folder that holds the language files which are not built into the program, or an empty text
// when none is found. Looked for, in order: the folder named by the environment variable
// VISTARO_LANGUAGE_DIR; "vistaro/i18n" in the data folder of the installation that holds the program
// folder (where the build tree keeps them too).
QString findLanguageFolder(const QString& programFolder = QCoreApplication::applicationDirPath());
