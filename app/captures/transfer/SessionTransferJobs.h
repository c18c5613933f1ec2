#pragma once

#include "captures/transfer/TransferJobFacts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What a side of the transfer layer keeps per session, ended by a lease's expiry or by disposal.
class SessionTransferJobs {
public:
    virtual ~SessionTransferJobs() = default;
    virtual QCoro::Task<void> endSessionTransfers(QString sessionId) = 0; // steps of the expiry for this side
    virtual void disposeTransfers() = 0;                                  // release without deleting files
    // The facts of this side's job under the artifact key; none when this side has no such job.
    virtual std::optional<TransferJobFacts> transferJobFacts(const QString& artifactKey) const {
        Q_UNUSED(artifactKey);
        return std::nullopt;
    }
};
