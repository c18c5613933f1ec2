#pragma once

#include "captures/send/OutgoingArtifactTransfer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

class ArtifactSender;
class ArtifactSenderContext;
class ArtifactTransferNotifier;
class PeerCertificatePins;
class PeerHttpClient;

// The status poll of the artifacts that failed for good while a retry is still possible: every poll
// period the controller is asked for the artifact's status, so that a retry its user asks for sends the
// artifact again, one it already has stops the poll and one its user canceled ends. A request never
// outlasts the period. Part of the sender; used on the UI thread.
class ReceiverStatusPoll {
public:
    using Job = std::shared_ptr<OutgoingArtifactTransfer>;

    struct Dependencies {
        ArtifactSender& sender;
        ArtifactTransferNotifier& transfers;
        ArtifactSenderContext& context;
        PeerHttpClient& client;
        PeerCertificatePins& pins;
        std::chrono::milliseconds period;
    };

    explicit ReceiverStatusPoll(Dependencies deps);
    ~ReceiverStatusPoll();
    ReceiverStatusPoll(const ReceiverStatusPoll&) = delete;
    ReceiverStatusPoll& operator=(const ReceiverStatusPoll&) = delete;

    // Starts the poll of the job's artifact unless it runs.
    void scheduleStatusPoll(const Job& job);
    // Stops the poll of the artifact of this key.
    void stop(const QString& artifactKey);
    // Stops the polls of every artifact of the session.
    void stopSession(const QString& sessionId);
    void stopAll();
    bool isPolling(const QString& artifactKey) const { return timers_.contains(artifactKey); }

private:
    // One tick: asks the controller unless the job or its lease has ended.
    QCoro::Task<void> pollReceiverStatus(Job job);
    bool hasValidLease(const QString& sessionId) const;

    Dependencies deps_;
    QHash<QString, std::shared_ptr<QTimer>> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
