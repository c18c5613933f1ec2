#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

// What the tests and the benchmarks that start the real program share, without any test framework
// (release builds take it for their benchmarks).

// The source tree's root, for fixtures and golden files.
QString sourcePath(const QString& relative);

// The environment of a real program started by a test or a benchmark: offscreen, with its home, data,
// config and runtime folders inside `home`, its languages where it finds them itself, and the shared
// leak suppressions (the X11 and D-Bus client libraries keep caches to the end).
QProcessEnvironment programEnvironment(const QString& home);

// Before a real program's start: its preferences in the data folder `dataHome`, with discovery by
// multicast, by mDNS and by the network scan off (so that it sends nothing on the host's own networks)
// and `entries` added (keys as stored, "vistaro.port"). What is stored already is kept but for these
// keys; a file that cannot be read as preferences is left as it is, for the program to find.
void writeQuietPreferences(const QString& dataHome, const QJsonObject& entries = {});
