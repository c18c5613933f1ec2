#pragma once

#include <QStringList>

// The command-line arguments after the program's path, in order, each read as strict UTF-8: an
// argument that is not valid UTF-8 becomes empty text rather than a guess.
QStringList commandLineArguments(int argc, const char* const* argv);
