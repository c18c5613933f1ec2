#pragma once

#include <QString>

// The folder that holds the language files which are not built into the program, or an empty text
// when none is found. Looked for, in order: the folder named by the environment variable
// VISTARO_LANGUAGE_DIR; "data/i18n" beside the program; "share/vistaro/i18n" of the installation
// prefix; the source tree's "assets/i18n" (a program run from its build tree).
QString findLanguageFolder();
