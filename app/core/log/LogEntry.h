#pragma once

#include <QDateTime>
#include <QString>

// One line of the network log.
struct LogEntry {
    QDateTime timestamp; // local time at which the line was added
    QString log;

    bool operator==(const LogEntry&) const = default;
};

// How the network log screen writes an entry's time: 24-hour hours, minutes, seconds, milliseconds.
inline const QString logTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// The entry as the network log screen shows it: "[" + time + "] " + text.
inline QString displayLine(const LogEntry& entry) {
    return QLatin1Char('[') + entry.timestamp.toString(logTimeFormat) + QStringLiteral("] ") + entry.log;
}
