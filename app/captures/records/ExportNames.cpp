/*
 * Turns a requested export name into a destination path below a chosen directory. The name is
 * split into segments, each is made fit for a file name, and the rest is joined to the directory.
 * Without overwriting, the last segment is then numbered until nothing exists at that path.
 */
#include "captures/records/ExportNames.h"

#include "captures/records/PathEntry.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordNames.h"

#include <QDir>
#include <QRegularExpression>

namespace {

bool isReservedDeviceName(const QString& stem) {
    static const QRegularExpression device(QStringLiteral("^(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
    return device.match(stem.toUpper()).hasMatch();
}

void makeDirectory(const QString& dir) {
    if (!QDir().mkpath(dir))
        throw RecordFileSystemError(QStringLiteral("Could not create the folder"), dir);
}

} // namespace

// Trailing dots and spaces go before the device check, so "NUL " is seen as "NUL" and becomes
// "_NUL". "a:b. " gives "a_b", and "..." ends up empty and gives "_".
QString sanitizeExportSegment(QStringView segment) {
    static const QRegularExpression trailing(QStringLiteral("[ .]+$"));
    QString text = segment.toString();
    for (QChar& c : text)
        if (c.unicode() <= 0x1f || QStringView(u"<>:/\\|?*\"").contains(c))
            c = u'_';
    text.remove(trailing);
    if (isReservedDeviceName(text.section(u'.', 0, 0)))
        text.prepend(u'_');
    return text.isEmpty() ? QStringLiteral("_") : text;
}

QString sanitizeExportPath(QStringView name) {
    QString path = name.toString();
    path.replace(u'\\', u'/');
    QStringList segments;
    // The root slash is kept as a segment that sanitizing turns into "_", so the result stays
    // relative: "/../a//b.txt" gives "_/a/b.txt".
    if (path.startsWith(u'/'))
        segments.append(QStringLiteral("/"));
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts))
        segments.append(segment);
    QStringList safe;
    for (const QString& segment : segments)
        if (segment != QLatin1String(".") && segment != QLatin1String(".."))
            safe.append(sanitizeExportSegment(segment));
    return safe.isEmpty() ? QStringLiteral("file") : safe.join(u'/');
}

QString uniqueFilePath(const QString& dir, const QString& name) {
    makeDirectory(dir);
    // Tries the plain name first, then numbers 2 to 10000.
    for (int n = 1; n <= 10'000; ++n) {
        const QString candidate = QDir(dir).filePath(n == 1 ? name : numberedFileName(name, n));
        // Anything already there counts as taken, a dangling link too, so a copy never writes through one.
        if (pathEntryType(candidate) == PathEntryType::absent)
            return candidate;
    }
    throw RecordFileSystemError(QStringLiteral("Could not find an available file name after 10000 attempts"),
                                QDir(dir).filePath(name));
}

QString exportDestinationPath(QStringView name, bool overwrite, const QString& directory) {
    const QStringList parts = sanitizeExportPath(name).split(u'/');
    // Creates only the directory itself, not subfolders taken from the name.
    if (overwrite) {
        makeDirectory(directory);
        return QDir::cleanPath(directory + u'/' + parts.join(u'/'));
    }
    // For "a/b.txt" the parent is "a" below the directory; a single segment leaves the directory
    // itself.
    const QString parent = QDir::cleanPath(directory + u'/' + parts.mid(0, parts.size() - 1).join(u'/'));
    return uniqueFilePath(parent, parts.last());
}
