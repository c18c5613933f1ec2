#pragma once

#include "session/model/IceCandidateDto.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class WebcamSessionNotifier;

// The host's side of the ICE candidate exchange, over the controller's own API: its local host
// candidates go out (queued until the offer is applied), the controller's come in (queued until then,
// at most 128 a session). A post that fails is tried again for as long as a preview may take to
// start; when it still fails the session counts as interrupted.
class HostCandidateExchange {
public:
    static constexpr int maxRemoteCandidates = 128;
    static constexpr qsizetype maxPendingLocalCandidates = 128;

    explicit HostCandidateExchange(WebcamSessionNotifier& engine);

    // A candidate the session's peer connection gathered.
    void onIncomingIceCandidate(const QString& sessionId, int sdpMLineIndex, const QString& candidate);
    // Sends the queued local candidates in posts of at most 64, then adds the queued remote ones.
    QCoro::Task<void> flushIncomingCandidates(QString sessionId);
    // Posts the candidates to the controller, one post of the session at a time; never fails.
    QCoro::Task<void> postCandidatesToController(QString sessionId, QList<IceCandidateDto> candidates);
    // A batch from the controller: 404 "session-not-found" without the session, 413 "rate-limited" when
    // it would bring the session beyond 128 candidates (nothing of it is used then).
    QCoro::Task<void> addIncomingRemoteCandidates(QString sessionId, QList<IceCandidateDto> batch);
    // One candidate from the controller; false when the session is gone.
    QCoro::Task<bool> addIncomingRemoteCandidate(QString sessionId, IceCandidateDto candidate);

private:
    QCoro::Task<void> postWithRetries(std::shared_ptr<bool> alive, QString sessionId,
                                      QList<IceCandidateDto> candidates);

    WebcamSessionNotifier& engine_;
};
