#pragma once

#include <QString>
#include <QStringView>

// Names for copies of record files saved into a folder the user chose. A name from anywhere (a record's
// file name, a name typed by the user) becomes a relative path of safe segments below that folder.

// One path segment made safe on every file system: reserved characters become "_", trailing spaces
// and points go, device names (CON, COM1, ...) get a "_" in front; never empty.
QString sanitizeExportSegment(QStringView segment);

// The name as "/"-separated safe segments without "." or ".."; "file" when nothing is left.
QString sanitizeExportPath(QStringView name);

// The first of dir/name, dir/name-2, ... (see numberedFileName) where nothing exists yet; dir is
// created first. Fails with RecordFileSystemError after 10,000 candidates.
QString uniqueFilePath(const QString& dir, const QString& name);

// Where a copy named name goes in directory: with overwrite the sanitised path itself, otherwise the first
// free numbered variant of it.
QString exportDestinationPath(QStringView name, bool overwrite, const QString& directory);
