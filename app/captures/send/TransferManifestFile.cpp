/*
 * Builds the JSON record of an outgoing artifact in memory, writes it under a temporary name
 * beside the target, and moves it into place once it is on disk. A failed write or move removes
 * the temporary file before the exception leaves.
 */
#include "captures/send/TransferManifestFile.h"

#include "captures/transfer/MoveFileOnto.h"
#include "core/wire/JsonWriter.h"
#include "core/wire/UtcTimestamp.h"
#include "core/wire/WireIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString());
}

} // namespace

void writeTransferManifest(const ArtifactManifest& manifest, const QString& manifestPath,
                           const QString& mediaPath, const std::optional<QString>& posterPath,
                           const QString& sessionId, Instant createdAt) {
    JsonWriter out;
    out.beginObject()
        .field(u"schemaVersion", 1)
        .field(u"sessionId", sessionId)
        .field(u"artifactId", manifest.artifactId)
        .field(u"createdAt", formatUtcTimestamp(createdAt))
        .field(u"mediaPath", mediaPath);
    if (posterPath)
        out.field(u"posterPath", *posterPath);
    // The manifest is already encoded JSON, so it goes in raw; as a field it would become a quoted
    // string.
    out.key(u"manifest").raw(artifactManifestToJson(manifest)).endObject();

    const QString folder = QFileInfo(manifestPath).absolutePath();
    if (!QDir().mkpath(folder))
        fail(folder, QStringLiteral("the folder cannot be made"));
    // Staying in the target's folder keeps the move within one directory, and the fresh id keeps
    // two writers of the same manifest apart.
    const QString temporary = manifestPath + QLatin1Char('.') + newOpaqueId() + QStringLiteral(".uploading");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(temporary, file.errorString());
    // The chain stops at the first failure, so a short write is never synced. The sync comes
    // before the move so that the final name does not appear ahead of its contents.
    const bool written =
        file.write(out.bytes()) == out.bytes().size() && file.flush() && ::fsync(file.handle()) == 0;
    // Read before close, which resets the device's error string.
    const QString writeError = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(temporary);
        fail(temporary, writeError);
    }
    try {
        moveFileOnto(temporary, manifestPath);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}
