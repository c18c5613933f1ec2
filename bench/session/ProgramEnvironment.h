#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a real program a benchmark starts: its own data folders under `home`, no
// display, and the synthetic cameras stamping their frames so that a receiver can time them.
inline QProcessEnvironment programEnvironmentIn(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("VISTARO_SYNTHETIC_STAMP"), QStringLiteral("1"));
    return environment;
}
