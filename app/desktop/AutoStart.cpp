/*
 * Keeps one desktop entry in step with the wanted setting. setAutoStart reads the present file,
 * compares it byte for byte with entryText and touches the disk only when they differ. Its helpers
 * report trouble by throwing, and setAutoStart turns that into a logged false.
 */
#include "desktop/AutoStart.h"

#include "core/InstalledData.h"
#include "core/Loggers.h"
#include "core/PackageInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

class AutoStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the entry; none when there is none.
std::optional<QByteArray> readEntry(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AutoStartError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    // An entry is a few lines; anything larger is not ours.
    return file.read(64 * 1024);
}

} // namespace

AutoStart::AutoStart(QString folder, QString program)
    : folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     QStringLiteral("/autostart")
                               : std::move(folder))
    , program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}

QString AutoStart::entryPath() const {
    return QDir(folder_).filePath(QLatin1StringView(entryFileName));
}

std::optional<QString> AutoStart::execLine(const QString& program) {
    if (program.isEmpty() || program.contains(u'\n') || program.contains(u'\r'))
        return std::nullopt;
    // Inside quotes, '"', '`', '$' and '\' take a backslash; then the string rule doubles every
    // backslash, and '%' is a field code unless doubled.
    QString quoted;
    // The path /opt/a$b/50% becomes /opt/a\$b/50% in this loop, then /opt/a\\$b/50% and
    // /opt/a\\$b/50%% in the two replacements. A backslash in the path ends up as four.
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Must follow the loop, because the backslashes added there need doubling too.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + QStringLiteral("\" /startup");
}

QString AutoStart::entryText() const {
    // The three values go in with one arg call, which does not search inserted text for place
    // markers. With chained calls, a "%1" or "%2" within the program's path could be taken for a
    // marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Share this computer's webcam on the local network\n"
                          "Icon=%2\n"
                          "Exec=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(PackageInfo::current().name, applicationId(), execLine(program_).value_or(QString()));
}

bool AutoStart::setAutoStart(bool enable) const {
    try {
        const QString path = entryPath();
        // Read before the branch, so an entry that cannot be opened gives false for switching off
        // as well.
        const std::optional<QByteArray> existing = readEntry(path);
        if (!enable) {
            if (existing && !QFile::remove(path))
                throw AutoStartError("cannot remove " + path.toStdString());
            return true;
        }
        // Checked before entryText is used, since that would write an empty Exec value for a path
        // that execLine turns down.
        if (!execLine(program_))
            throw AutoStartError("the program's path cannot be written in an entry");
        const QByteArray wanted = entryText().toUtf8();
        // A missing entry is an empty optional, which equals no byte array, so it goes on to be
        // written.
        if (existing == wanted)
            return true;
        if (existing)
            qCInfo(logAutoStartHelper) << "Replacing an autostart entry that does not start this program";
        if (!QDir().mkpath(folder_))
            throw AutoStartError("cannot create " + folder_.toStdString());
        // QSaveFile writes to a temporary file and renames it on commit. If a step fails, the
        // chain stops before the commit and the old entry stays whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit())
            throw AutoStartError("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
        return true;
    } catch (const std::exception& error) {
        qCWarning(logAutoStartHelper).noquote() << "Failed to save auto start:" << error.what();
        return false;
    }
}
