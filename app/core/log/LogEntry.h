#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One line of the network log.
struct LogEntry {
    // The name of the type in its JSON form's errors.
    static constexpr const char* typeId = "LogEntry";

    QDateTime timestamp; // local time at which the line was added
    QString log;

    bool operator==(const LogEntry&) const = default;

    // {"timestamp": local date and time with milliseconds ("2024-05-06T07:08:09.010"), "log": text}.
    QByteArray toJson() const;
    // The two keys exactly, others ignored; throws FormatError ("LogEntry without log", ...) when one is
    // missing, of another type or not a time.
    static LogEntry fromJson(const QJsonObject& object);
};

// How the network log screen writes an entry's time: 24-hour hours, minutes, seconds, milliseconds.
inline const QString logTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// The entry as the network log screen shows it: "[" + time + "] " + text.
inline QString displayLine(const LogEntry& entry) {
    return QLatin1Char('[') + entry.timestamp.toString(logTimeFormat) + QStringLiteral("] ") + entry.log;
}
