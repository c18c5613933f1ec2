#pragma once

#include <QStringList>

// The application's entry, called by the host program with the command line (without the
// program's path). Returns the process exit code.
int runApp(const QStringList& arguments);
