#pragma once

#include "session/model/IceCandidateDto.h"
#include "session/model/SessionStateDocument.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// What the engine and its routes ask of the controller's side, which views another host's webcam and
// registers itself with the engine while it exists.
class OutgoingSessionSide {
public:
    virtual ~OutgoingSessionSide() = default;

    // A start is under way (it keeps the engine busy before its slot is filled).
    virtual bool startPending() const = 0;
    // A document the host pushed; applied only when it is newer than what the slot holds.
    virtual void applyRemoteSessionState(const SessionStateDocument& document) = 0;
    // Candidates the host posted: 404 "session-not-found" without the session, 413 "rate-limited"
    // beyond its limit.
    virtual QCoro::Task<void> addOutgoingRemoteCandidates(QString sessionId,
                                                          QList<IceCandidateDto> batch) = 0;
    // The shutdown's step (terminating) or the one before sleep: the session ends and the host is told.
    virtual QCoro::Task<void> endOutgoingSessionStep(bool terminating) = 0;
    // Before the paired device with that fingerprint is removed: the session with it ends, its
    // transfers canceled, without telling it.
    virtual QCoro::Task<void> endOutgoingUnpairedStep(QString fingerprint) = 0;
    // The local network changed: the session's connection counts as interrupted.
    virtual void markOutgoingInterrupted() = 0;
};
