#pragma once

#include "artifacts/RecordEnums.h"
#include "core/wire/Instant.h"

#include <QSet>
#include <QString>
#include <QStringView>

// A media name chosen for a new record, with its absolute path in the records folder.
struct RecordMediaName {
    QString name;
    QString path;
};

// The records folder: media files directly in it, "posters" with one poster per video, ".metadata"
// with the index. Every name from outside is checked before a path is made from it, so no record id,
// file name or alias can reach a path outside the folder; links are never followed into or out of it.
// Failures are RecordPathError, or RecordFileSystemError when the file system refuses.
class RecordsFolder {
public:
    explicit RecordsFolder(const QString& path);

    const QString& path() const { return path_; }

    // Not empty, no "\", no control character, "/"-separated segments that are neither empty, "." nor "..".
    static bool isValidRecordRelativeName(QStringView name);

    // The absolute path of a valid relative name inside the folder.
    QString resolveRecordFile(QStringView name) const;
    // Throws unless the normalised absolute path lies strictly below the folder.
    void checkInsideRecordsFolder(const QString& path) const;
    // Whether the path, with links resolved, lies strictly below the folder (which must be a directory).
    bool isInsideByRealPath(const QString& path) const;

    // The name names a regular file that is inside by real path.
    bool recordFileExists(QStringView name) const;
    // Nothing of any type exists where the name points.
    bool isRecordFileMissing(QStringView name) const;
    void deleteRecordFile(QStringView name, bool missingOk) const;

    // Creates the folder and "posters" when missing; either being a link or a file is an error.
    void ensureRecordsFolder() const;
    QString postersDirectory() const;
    // "posters/<id>.jpg".
    static QString posterFileNameFor(QStringView id);
    // The temporary beside finalPath: "<name>.<nonce>.uploading.<extension>".
    QString uploadTempPathFor(const QString& finalPath, QStringView nonce) const;

    // The first free name for a new media file: the canonical name, then "-2", "-3", ... A name is taken
    // when it exists on disk or is reserved (in any letter case); the chosen one joins reservedNames.
    RecordMediaName allocateRecordMediaName(QStringView alias, RecordKind kind, QStringView id,
                                            QSet<QString>& reservedNames, Instant capturedAt) const;

    // Removes upload temporaries left by an interrupted transfer; returns how many. With regularFileNames,
    // the same listing also gives the names of the regular files (not links) left directly in the
    // folder: a name in it passes recordFileExists without asking the system again.
    int deleteStaleUploadTemps(QSet<QString>* regularFileNames = nullptr) const;
    // Removes posters that no kept record names; returns how many.
    int deleteOrphanPosters(const QSet<QString>& referencedPosterNames) const;

private:
    QString path_;
};

// Creates the directory when absent and checks it is a real directory (and below parent, when given).
void ensureAppDirectory(const QString& path, const QString& parent = QString());
