#pragma once

#include <QProcessEnvironment>

// What a benchmark adds to the environment of a real program it starts: the synthetic cameras stamp
// their frames, so that a receiver can time them.
inline QProcessEnvironment stampedCameras() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VISTARO_SYNTHETIC_STAMP"), QStringLiteral("1"));
    return environment;
}
