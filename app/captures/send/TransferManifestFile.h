#pragma once

#include "captures/transfer/ArtifactManifest.h"

#include <QString>
#include <optional>

// Writes the sender's record of an artifact it sends, "<artifactId>.manifest.json" in capture-temp,
// through a temporary name flushed to disk and then moved into place; creates the folder when needed.
// Throws std::runtime_error naming the path when the file cannot be written.
void writeTransferManifest(const ArtifactManifest& manifest, const QString& manifestPath,
                           const QString& mediaPath, const std::optional<QString>& posterPath,
                           const QString& sessionId, Instant createdAt);
