#pragma once

#include <QString>
#include <functional>
#include <vector>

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

// One entry of a folder listing.
struct DirectoryEntry {
    QString name;
    PathEntryType type = PathEntryType::other;
};

// The entries of a folder without "." and "..", in no particular order, each with its type as the
// listing gives it (read without following links where the file system does not say). Empty when the
// folder cannot be read. One call to the system per entry at most, so that a folder of thousands of
// records lists quickly.
std::vector<DirectoryEntry> listDirectory(const QString& path);

// The same listing without making a text of every name: visit gets each entry's name as the system
// gives it and its type. False when the folder cannot be read.
bool forEachDirectoryEntry(const QString& path, const std::function<void(const char*, PathEntryType)>& visit);
