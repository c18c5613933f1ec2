#pragma once

#include "net/client/CancelToken.h"
#include "session/model/IceCandidateDto.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class OutgoingSessionEngine;

// The controller's side of the ICE candidate exchange, over the host's API: our host candidates wait
// while the session starts and go out in posts of at most 64 once the answer is adopted, every later
// one alone; the host's wait until its answer is the remote description, at most 128 a session.
class ControllerCandidateExchange {
public:
    explicit ControllerCandidateExchange(OutgoingSessionEngine& owner);

    // A candidate the session's peer connection gathered; only host candidates travel.
    void onControllerIceCandidate(const QString& sessionId, int sdpMLineIndex, const QString& candidate);
    // Sends the queued local candidates, then adds the queued remote ones in order.
    QCoro::Task<void> flushOutgoingCandidates(QString sessionId,
                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // A failed post interrupts the session, unless it failed because `cancel` was cancelled: then the
    // failure goes to the caller.
    QCoro::Task<void> postCandidatesToHost(QString sessionId, QList<IceCandidateDto> candidates,
                                           std::shared_ptr<CancelToken> cancel = nullptr);
    // A batch from the host: 404 "session-not-found" without the session, 413 "rate-limited" when it
    // would bring the session beyond 128 candidates (nothing of it is used then).
    QCoro::Task<void> addOutgoingRemoteCandidates(QString sessionId, QList<IceCandidateDto> batch);

private:
    OutgoingSessionEngine& owner_;
};
