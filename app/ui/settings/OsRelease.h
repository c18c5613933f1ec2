#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The operating system as /etc/os-release (else /usr/lib/os-release) names it: NAME and VERSION (else
// VERSION_ID), read anew at each call. Values are unquoted as the file format asks and stripped of
// control characters. Without a readable file the name is "Linux" and the version the kernel's.
struct OsRelease {
    QString name;
    QString version;

    static OsRelease read(const QStringList& files = {QStringLiteral("/etc/os-release"),
                                                      QStringLiteral("/usr/lib/os-release")});
    // One file's text: KEY=value lines, values plain or in single or double quotes (with backslash
    // escapes in double quotes); comments and unusable lines are skipped.
    static QMap<QString, QString> parse(const QString& text);
};
