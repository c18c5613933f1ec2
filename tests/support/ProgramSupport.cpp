/*
 * Prepares what a separately started program finds: its environment variables and its stored
 * preferences. Both work on folders the caller names, and the two must agree: with a home of
 * /tmp/t the program's data folder is /tmp/t/data, which is the path to pass as the preferences'
 * data home.
 */
#include "support/ProgramSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

QString sourcePath(const QString& relative) {
    // The variable, when set, wins over the path compiled in, so a moved source tree can still be
    // found.
    return QDir(qEnvironmentVariable("VISTARO_SOURCE_DIR", QStringLiteral(VISTARO_SOURCE_DIR)))
        .filePath(relative);
}

QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // A real program finds its languages beside it, as installed.
    environment.remove(QStringLiteral("VISTARO_LANGUAGE_DIR"));
    // Replaces a value inherited from the caller's environment instead of adding to it.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") +
                           sourcePath(QStringLiteral("tests/support/lsan.supp")));
    return environment;
}

void writeQuietPreferences(const QString& dataHome, const QJsonObject& entries) {
    const QString folder = dataHome + QStringLiteral("/Vistaro/Vistaro");
    const QString path = folder + QStringLiteral("/preferences.json");
    QJsonObject preferences;
    // A missing file starts from an empty object; one that exists but cannot be opened or is no
    // JSON object ends the function before anything is written.
    if (QFile stored(path); stored.exists()) {
        if (!stored.open(QIODevice::ReadOnly))
            return;
        const QJsonDocument document = QJsonDocument::fromJson(stored.readAll());
        if (!document.isObject())
            return;
        preferences = document.object();
    }
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        preferences.insert(entry.key(), entry.value());
    // Set after the entries, so that a caller's entry cannot turn discovery back on.
    preferences.insert(QStringLiteral("vistaro.multicast_scan"), false);
    preferences.insert(QStringLiteral("vistaro.mdns_scan"), false);
    preferences.insert(QStringLiteral("vistaro.full_net_scan"), false);
    // The text goes to a temporary file that replaces the stored one at commit, so a write that
    // fails midway leaves the old preferences whole.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(preferences).toJson());
    file.commit();
}
