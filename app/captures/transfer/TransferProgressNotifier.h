#pragma once

#include "artifacts/RecordEnums.h"
#include "captures/transfer/SessionTransferProgress.h"
#include "core/Container.h"
#include "core/Notifier.h"

#include <QHash>
#include <QString>

using TransferProgressMap = QHash<QString, SessionTransferProgress>;

// The progress of every session's transfers by session id, for the screens. Each change replaces the
// one session's entry and publishes the whole map; a change that changes nothing publishes nothing.
class TransferProgressNotifier : public Notifier<TransferProgressMap> {
public:
    using Notifier<TransferProgressMap>::Notifier;

    // The share of the artifact done, clamped to 0..1.
    void setArtifactProgress(const QString& sessionId, const QString& artifactId, double fraction);
    // The bytes expected per artifact replace the session's whole map; an empty map changes nothing.
    void setExpectedBytes(const QHash<QString, qint64>& sizes, const QString& sessionId);
    // Records finished and failed only.
    void setArtifactFileStatus(const QString& artifactId, const QString& sessionId, FileStatus status);
    void clearArtifactProgress(const QString& artifactId, const QString& sessionId);
    double progressOfArtifact(const QString& sessionId, const QString& artifactId) const;
    void removeSessionProgress(const QString& sessionId);
    void clearTransferProgress();

    static double artifactProgressOf(const SessionTransferProgress& progress, const QString& artifactId);

private:
    void publish(const QString& sessionId, const SessionTransferProgress& entry);
};

inline const Provider<TransferProgressNotifier> transferProgressProvider{
    "transferProgressProvider", [](Container&) { return std::make_shared<TransferProgressNotifier>(); }};
