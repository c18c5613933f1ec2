#pragma once

#include "captures/transfer/PreparedArtifactContent.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// The controller's answer to a prepare request: which parts to upload, with which tokens.
struct ArtifactPrepareReply {
    QString artifactId;
    PreparedArtifactContent media;
    std::optional<PreparedArtifactContent> poster;

    friend bool operator==(const ArtifactPrepareReply&, const ArtifactPrepareReply&) = default;
};

ArtifactPrepareReply parseArtifactPrepareReply(const QJsonValue& value);
// JSON text with the keys artifactId, media, poster (when set).
QByteArray artifactPrepareReplyToJson(const ArtifactPrepareReply& reply);
