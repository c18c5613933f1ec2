#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Files handed to the desktop: opened with their default program, or shown in the file manager.

// Opens the file or folder with the program the desktop names for its type; false (logged) when no
// program is registered for it or the program could not be started.
bool openWithDefaultProgram(const QString& path);

// Shows the files selected in the file manager (the freedesktop FileManager1 ShowItems call); when no
// file manager answers, opens the folder of the first file with its program instead. True when
// either worked.
QCoro::Task<bool> showInFileManager(QStringList paths);
