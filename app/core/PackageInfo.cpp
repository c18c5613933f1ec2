/*
 * Finds the application's name and version in the metadata installed with the program, and falls
 * back on the values compiled into the build. `current` asks `of` once for the running program's
 * folder; `of` builds the path, lets `read` parse the file, and turns a failure into a log line
 * and the build's values. `read` logs nothing itself: it hands the reason back through `error`,
 * which must point to a string.
 */
#include "core/PackageInfo.h"

#include "core/InstalledData.h"
#include "core/Loggers.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// An application's metadata is a few kilobytes, its translations included.
constexpr qint64 largestMetadata = 1024 * 1024;

// The text of an untranslated element (one without xml:lang) inside the component.
bool isUntranslated(const QXmlStreamReader& reader) {
    // An absent attribute reads as empty, so an empty xml:lang counts as untranslated too.
    return reader.attributes().value(QStringLiteral("xml:lang")).isEmpty();
}

} // namespace

QString PackageInfo::versionText() const {
    // A version without a '+' is its own first section and comes back whole.
    return version.section(u'+', 0, 0);
}

QString PackageInfo::metadataPath(const QString& programFolder) {
    return installedDataFolder(programFolder) + QStringLiteral("/metainfo/") + applicationId() +
           QStringLiteral(".metainfo.xml");
}

std::optional<PackageInfo> PackageInfo::read(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // One byte more than the limit is asked for: a file of exactly 1048576 bytes passes, and a
    // longer one is noticed without being read whole.
    const QByteArray bytes = file.read(largestMetadata + 1);
    if (bytes.size() > largestMetadata) {
        *error = QStringLiteral("larger than %1 bytes").arg(largestMetadata);
        return std::nullopt;
    }
    PackageInfo info;
    QXmlStreamReader reader(bytes);
    // Only the component's own children count: a release's or a screenshot's texts are not its name.
    if (reader.readNextStartElement() && reader.name() == u"component") {
        // Each branch must consume its element up to the end tag; otherwise the next call would
        // step into that element's children instead of on to its sibling.
        while (reader.readNextStartElement()) {
            if (reader.name() == u"name" && isUntranslated(reader)) {
                info.name = reader.readElementText().trimmed();
            } else if (reader.name() == u"releases") {
                // The newest release comes first.
                while (reader.readNextStartElement()) {
                    // The emptiness test keeps the first version found; a release without one is
                    // passed over for the next.
                    if (reader.name() == u"release" && info.version.isEmpty())
                        info.version =
                            reader.attributes().value(QStringLiteral("version")).toString().trimmed();
                    reader.skipCurrentElement();
                }
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // A parse error only makes readNextStartElement return false, which ends the loops like a
    // normal end, so it has to be asked for here.
    if (reader.hasError()) {
        *error = reader.errorString();
        return std::nullopt;
    }
    // A root element other than "component" also ends here, with both fields still empty.
    if (info.name.isEmpty() || info.version.isEmpty()) {
        *error = QStringLiteral("it names no application or no release");
        return std::nullopt;
    }
    return info;
}

PackageInfo PackageInfo::of(const QString& programFolder) {
    const PackageInfo build{QStringLiteral(VISTARO_NAME), QStringLiteral(VISTARO_VERSION)};
    const QString path = metadataPath(programFolder);
    if (!QFile::exists(path)) {
        qCInfo(logInit).noquote() << "No package information at" << path << "- the build's version"
                                  << build.version << "stands";
        return build;
    }
    QString error;
    if (std::optional<PackageInfo> installed = read(path, &error))
        return *installed;
    qCWarning(logInit).noquote() << "Cannot read the package information" << path << "-" << error
                                 << "- the build's version" << build.version << "stands";
    return build;
}

const PackageInfo& PackageInfo::current() {
    // Initialised on the first call, which therefore has to come after the QCoreApplication is
    // made: the program folder is asked of it.
    static const PackageInfo info = of(QCoreApplication::applicationDirPath());
    return info;
}
