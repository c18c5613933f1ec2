#pragma once

#include "artifacts/RecordEnums.h"
#include "core/Container.h"
#include "core/Notifier.h"

#include <QHash>
#include <QString>

// How far the bytes of one session's artifacts have come, on either side of a transfer.
struct SessionTransferProgress {
    QHash<QString, qint64> expectedBytes;
    QHash<QString, double> progress; // 0 to 1
    QHash<QString, FileStatus> fileStatus;
    qint64 totalBytes = 0;       // the sum of expectedBytes
    qint64 transferredBytes = 0; // kept between 0 and totalBytes

    friend bool operator==(const SessionTransferProgress&, const SessionTransferProgress&) = default;
};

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
