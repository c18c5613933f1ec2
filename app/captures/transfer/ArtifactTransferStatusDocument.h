#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// The controller's view of one artifact's transfer, returned after an upload and on a status request.
struct ArtifactTransferStatusDocument {
    QString artifactId;
    // An ArtifactTransferStatus value name, held as the text itself.
    QString status;
    double progress = 0;
    bool retryAvailable = false;
    std::optional<QString> stableErrorCode;

    friend bool operator==(const ArtifactTransferStatusDocument&,
                           const ArtifactTransferStatusDocument&) = default;
};

ArtifactTransferStatusDocument parseArtifactTransferStatusDocument(const QJsonValue& value);
// JSON text with the keys artifactId, status, progress (always a JSON real), retryAvailable,
// stableErrorCode (when set).
QByteArray artifactTransferStatusDocumentToJson(const ArtifactTransferStatusDocument& document);
