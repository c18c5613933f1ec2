#pragma once

#include <QString>

// What a path names, read without following symbolic links: a link is neither a file nor a directory.
enum class PathEntryType { absent, file, directory, link, other };

PathEntryType pathEntryType(const QString& path);

// The path made absolute and normalised ("." and ".." segments and doubled separators removed), without
// touching the file system.
QString normalisedAbsolutePath(const QString& path);

// The path with every symbolic link resolved; empty when it does not exist or cannot be resolved.
QString realPathOf(const QString& path);

// Whether candidate lies strictly below folder: it begins with folder and a separator. Exact
// comparison, as the file system is case-sensitive.
bool isStrictlyBelow(const QString& candidate, const QString& folder);
