/*
 * Turns record names into paths below one folder and creates, checks, allocates and deletes the
 * files there. A name first passes a textual check and is resolved against the normalised folder
 * path; before a deletion, links are resolved too and the real location is compared. The folder's
 * path is the only state, so each answer reflects the disk at the moment of the call. Names handed
 * out but not yet written are remembered in a set that the caller owns and passes in again. The
 * two cleanups log a file they cannot remove and carry on.
 */
#include "captures/records/RecordsFolder.h"

#include "captures/Loggers.h"
#include "captures/records/PathEntry.h"
#include "captures/records/RecordEntry.h"
#include "captures/records/RecordErrors.h"
#include "captures/records/RecordNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace {

// Ids and upload nonces share this form. The patterns in deleteStaleUploadTemps and
// deleteOrphanPosters repeat the 32 digits, so a change here must be made there as well.
bool isIdText(QStringView text) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(text.toString()).hasMatch();
}

// Every entry below dir, without following links, depth first.
void walk(const QString& dir, const std::function<void(const QString&, PathEntryType)>& visit,
          const QString& skipped) {
    for (const DirectoryEntry& entry : listDirectory(dir)) {
        const QString path = dir + u'/' + entry.name;
        visit(path, entry.type);
        // The skipped directory is itself visited but not entered. It is compared as a full path,
        // so it must be spelled the way the paths here are built.
        if (entry.type == PathEntryType::directory && path != skipped)
            walk(path, visit, skipped);
    }
}

} // namespace

RecordsFolder::RecordsFolder(const QString& path)
    : path_(normalisedAbsolutePath(path)) {}

bool RecordsFolder::isValidRecordRelativeName(QStringView name) {
    if (name.isEmpty() || name.contains(u'\\') || name.startsWith(u'/') || name.endsWith(u'/'))
        return false;
    for (QChar c : name)
        if (c.unicode() <= 0x1f || c.unicode() == 0x7f)
            return false;
    // Splitting keeps empty parts, so "a//b" yields an empty segment and is refused.
    for (QStringView segment : name.split(u'/'))
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    return true;
}

QString RecordsFolder::resolveRecordFile(QStringView name) const {
    if (!isValidRecordRelativeName(name))
        throw RecordPathError();
    const QString path = QDir::cleanPath(path_ + u'/' + name.toString());
    checkInsideRecordsFolder(path);
    return path;
}

void RecordsFolder::checkInsideRecordsFolder(const QString& path) const {
    // Strictly below: the records folder itself is refused too. This compares text only and does
    // not resolve links; isInsideByRealPath does that.
    if (!isStrictlyBelow(normalisedAbsolutePath(path), path_))
        throw RecordPathError();
}

bool RecordsFolder::isInsideByRealPath(const QString& path) const {
    if (pathEntryType(path_) != PathEntryType::directory)
        return false;
    // Both sides are resolved, so a records folder reached through a link higher up still contains
    // its own files. An empty result counts as outside.
    const QString folder = realPathOf(path_);
    const QString candidate = realPathOf(path);
    return !folder.isEmpty() && !candidate.isEmpty() && isStrictlyBelow(candidate, folder);
}

bool RecordsFolder::recordFileExists(QStringView name) const {
    const QString path = resolveRecordFile(name);
    const PathEntryType type = pathEntryType(path);
    // A regular file (not a link) named by one segment lies in the records folder itself, wherever that
    // resolves to: resolving the paths would only confirm it.
    if (type == PathEntryType::file && !name.contains(u'/'))
        return true;
    return type == PathEntryType::file && isInsideByRealPath(path);
}

// Not the opposite of recordFileExists: for a directory or a link in that place, both return
// false.
bool RecordsFolder::isRecordFileMissing(QStringView name) const {
    return pathEntryType(resolveRecordFile(name)) == PathEntryType::absent;
}

void RecordsFolder::deleteRecordFile(QStringView name, bool missingOk) const {
    const QString path = resolveRecordFile(name);
    const PathEntryType type = pathEntryType(path);
    if (type == PathEntryType::absent && missingOk)
        return;
    // Without missingOk an absent file also ends here, as a RecordPathError. A directory or link
    // is refused rather than removed.
    if (type != PathEntryType::file || !isInsideByRealPath(path))
        throw RecordPathError();
    if (!QFile::remove(path))
        throw RecordFileSystemError(QStringLiteral("Could not delete the Record file"), path);
}

void ensureAppDirectory(const QString& path, const QString& parent) {
    PathEntryType type = pathEntryType(path);
    if (type == PathEntryType::link || type == PathEntryType::file)
        throw RecordPathError();
    if (type == PathEntryType::absent && !QDir().mkpath(path))
        throw RecordFileSystemError(QStringLiteral("Could not create the folder"), path);
    // The type is read again because the first reading predates the creation; only what is on disk
    // now counts.
    type = pathEntryType(path);
    if (type != PathEntryType::directory)
        throw RecordPathError();
    if (!parent.isEmpty() && !isStrictlyBelow(realPathOf(path), realPathOf(parent)))
        throw RecordPathError();
}

void RecordsFolder::ensureRecordsFolder() const {
    // The order matters: the folder must have passed its own check before "posters" is compared
    // with its real path.
    ensureAppDirectory(path_);
    ensureAppDirectory(postersDirectory(), path_);
}

QString RecordsFolder::postersDirectory() const {
    return path_ + QLatin1String("/posters");
}

// The result is a relative record name, so it can go through resolveRecordFile and is the form
// deleteOrphanPosters compares with.
QString RecordsFolder::posterFileNameFor(QStringView id) {
    if (!isIdText(id))
        throw RecordPathError();
    return QLatin1String("posters/") + id.toString() + QLatin1String(".jpg");
}

QString RecordsFolder::uploadTempPathFor(const QString& finalPath, QStringView nonce) const {
    if (!isIdText(nonce))
        throw RecordPathError();
    checkInsideRecordsFolder(finalPath);
    const qsizetype slash = finalPath.lastIndexOf(u'/');
    const qsizetype dot = finalPath.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder name, so the nonce then goes at the end.
    // Otherwise it goes before the extension: "/r/cam.jpg" becomes "/r/cam.<nonce>.uploading.jpg",
    // the shape deleteStaleUploadTemps looks for.
    const qsizetype split = dot > slash ? dot : finalPath.size();
    return finalPath.left(split) + u'.' + nonce.toString() + QLatin1String(".uploading") +
           finalPath.mid(split);
}

// The id is only checked; it plays no part in the name.
RecordMediaName RecordsFolder::allocateRecordMediaName(QStringView alias, RecordKind kind, QStringView id,
                                                       QSet<QString>& reservedNames,
                                                       Instant capturedAt) const {
    if (!isIdText(id))
        throw RecordPathError();
    ensureRecordsFolder();
    const QString base = canonicalMediaName(alias, mediaExtensionOf(kind), capturedAt);
    // Letter case is ignored because two names differing only in case would be one file on a
    // case-insensitive file system.
    auto reserved = [&](const QString& candidate) {
        for (const QString& name : reservedNames)
            if (name.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The first try is the bare name, so the first clash gives "-2", as isMediaNameFor expects:
    // "cam_20240102_030405.jpg", then "cam_20240102_030405-2.jpg".
    for (int n = 1; n <= 10'000; ++n) {
        const QString candidate = n == 1 ? base : numberedFileName(base, n);
        const QString path = resolveRecordFile(candidate);
        if (!reserved(candidate) && pathEntryType(path) == PathEntryType::absent) {
            // No file is created here. Until the caller writes one, only this set keeps the name
            // taken, so later allocations must be given the same set.
            reservedNames.insert(candidate);
            return {candidate, path};
        }
    }
    throw RecordFileSystemError(QStringLiteral("Could not allocate a Record media name"), path_);
}

int RecordsFolder::deleteStaleUploadTemps(QSet<QString>* regularFileNames) const {
    const PathEntryType type = pathEntryType(path_);
    if (type == PathEntryType::absent)
        return 0;
    if (type != PathEntryType::directory)
        throw RecordPathError();
    static const QRegularExpression temporary(QStringLiteral("\\.[0-9a-f]{32}\\.uploading\\.(?:jpg|mp4)$"));
    int deleted = 0;
    // Whether the regular file at path was a stale upload and is gone.
    auto deletedStale = [&](const QString& path) {
        // The cheap text search comes first, so ordinary media files cost neither a pattern match
        // nor a path resolution.
        if (!path.contains(QLatin1String(".uploading.")) || !temporary.match(path).hasMatch() ||
            !isInsideByRealPath(path))
            return false;
        if (QFile::remove(path)) {
            ++deleted;
            return true;
        }
        qCWarning(logRecordsProvider).noquote() << "Could not delete a stale upload file:" << path;
        return false;
    };
    // Uploads are written beside their final files: the index folder, one file per record, holds none.
    const QString index = path_ + QLatin1String("/.metadata");
    // Files in subfolders are only cleaned up; their names are not collected, since
    // regularFileNames covers the top level alone.
    auto visit = [&](const QString& path, PathEntryType entry) {
        if (entry == PathEntryType::file)
            deletedStale(path);
    };
    for (const DirectoryEntry& entry : listDirectory(path_)) {
        const QString path = path_ + u'/' + entry.name;
        if (entry.type == PathEntryType::file) {
            // The deletion attempt must stay first in this condition, so that it runs even without
            // a set. A stale file that could not be removed is still on disk and is therefore
            // listed.
            if (!deletedStale(path) && regularFileNames)
                regularFileNames->insert(entry.name);
        } else if (entry.type == PathEntryType::directory && path != index) {
            walk(path, visit, index);
        }
    }
    return deleted;
}

int RecordsFolder::deleteOrphanPosters(const QSet<QString>& referencedPosterNames) const {
    const QString posters = postersDirectory();
    const PathEntryType type = pathEntryType(posters);
    if (type == PathEntryType::absent)
        return 0;
    if (type != PathEntryType::directory)
        throw RecordPathError();
    QSet<QString> referenced;
    // The set must name the posters of all kept records: a poster left out of it is deleted below.
    for (const QString& name : referencedPosterNames)
        if (isValidRecordRelativeName(name))
            referenced.insert(name);
    static const QRegularExpression posterName(QStringLiteral("^[0-9a-f]{32}\\.jpg$"));
    int deleted = 0;
    const QStringList names =
        QDir(posters).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = posters + u'/' + name;
        // Folders, links and files not named like a poster are left alone.
        if (pathEntryType(path) != PathEntryType::file || !posterName.match(name).hasMatch())
            continue;
        checkInsideRecordsFolder(path);
        // The listing gives bare file names while records hold "posters/<id>.jpg", so the prefix
        // is added before the lookup.
        if (referenced.contains(QLatin1String("posters/") + name) || !isInsideByRealPath(path))
            continue;
        if (QFile::remove(path))
            ++deleted;
        else
            qCWarning(logRecordsProvider).noquote() << "Could not delete an orphan poster:" << path;
    }
    return deleted;
}
