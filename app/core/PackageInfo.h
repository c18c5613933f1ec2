#pragma once

#include <QString>
#include <optional>

// The application's name and version as its installation states them: the AppStream metadata installed
// with the program (metainfo/<id>.metainfo.xml in its data folder), a desktop program's package
// information on Linux, whichever way it was installed.
struct PackageInfo {
    QString name;    // "Vistaro"
    QString version; // the newest release with its build, "1.0.2+5"

    // The version without its build ("1.0.2").
    QString versionText() const;

    // The metadata file of the installation that holds the program folder.
    static QString metadataPath(const QString& programFolder);
    // The name and newest release of a metadata file; none, with the reason in `error`, when the file
    // cannot be read, is larger than metadata ever is, or names no application or no release.
    static std::optional<PackageInfo> read(const QString& path, QString* error);
    // The information of the installation that holds the program folder; where there is none, or it
    // cannot be read, the build's own name and version, logged on "Init".
    static PackageInfo of(const QString& programFolder);
    // This program's, asked once per process and kept.
    static const PackageInfo& current();

    bool operator==(const PackageInfo&) const = default;
};
