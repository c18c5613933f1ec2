/*
 * Finds the system's name and version by trying the given files in order. read() takes the first
 * file that opens and yields a NAME, and otherwise answers with the kernel's version. parse()
 * splits a text into keys and values, with unquote() undoing the quoting and control characters
 * removed before a value is kept.
 */
#include "ui/settings/OsRelease.h"

#include "core/ControlCharacters.h"
#include "ui/settings/SystemDescription.h"

#include <QFile>
#include <QSysInfo>
#include <optional>

namespace {

// A value of the file: a quoted one loses its quotes (and in double quotes its backslash escapes);
// nothing for an unterminated quote.
std::optional<QString> unquote(QStringView raw) {
    if (raw.isEmpty() || (raw.front() != u'"' && raw.front() != u'\''))
        return raw.toString();
    const QChar quote = raw.front();
    QString value;
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // The closing quote must be the last character: "a"b is refused as a whole, not cut to a.
        if (c == quote)
            return i == raw.size() - 1 ? std::optional(value) : std::nullopt;
        // Takes the escaped character along with its backslash, so an escaped quote does not end
        // the value: "a\"b" gives a"b. In single quotes a backslash is an ordinary character.
        if (c == u'\\' && quote == u'"' && i + 1 < raw.size()) {
            value += raw[++i];
            continue;
        }
        value += c;
    }
    return std::nullopt;
}

} // namespace

QMap<QString, QString> OsRelease::parse(const QString& text) {
    QMap<QString, QString> values;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        // Covers both a line without an equals sign (-1) and one with an empty key (0).
        if (equals <= 0)
            continue;
        // A value that cannot be unquoted drops its line; a key that comes again replaces the
        // earlier value.
        if (const std::optional<QString> value = unquote(trimmed.mid(equals + 1)))
            values.insert(trimmed.left(equals).toString(),
                          withoutControlCharacters(*value, maxSystemValueLength));
    }
    return values;
}

OsRelease OsRelease::read(const QStringList& files) {
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file is a few hundred bytes; a larger one is not an os-release file.
        const QMap<QString, QString> values = parse(QString::fromUtf8(file.read(64 * 1024)));
        const QString name = values.value(QStringLiteral("NAME"));
        // A file that opens but names no system does not end the search; the next one is tried.
        if (name.isEmpty())
            continue;
        QString version = values.value(QStringLiteral("VERSION"));
        if (version.isEmpty())
            version = values.value(QStringLiteral("VERSION_ID"));
        return {name, version};
    }
    return {QStringLiteral("Linux"), QSysInfo::kernelVersion()};
}
