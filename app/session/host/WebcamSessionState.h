#pragma once

#include "session/host/IncomingWebcamSession.h"
#include "session/host/LocalWebcamSession.h"
#include "session/host/OutgoingWebcamSession.h"

#include <QString>
#include <optional>
#include <utility>

// How the last outgoing session ended: the reason and the session id.
using EndedWebcamSession = std::pair<QString, QString>;

// The session engine's state: three slots, of which at most one is occupied, and how the last
// outgoing session ended.
struct WebcamSessionState {
    std::optional<OutgoingWebcamSession> outgoing;
    std::optional<IncomingWebcamSession> incoming;
    std::optional<LocalWebcamSession> local;
    std::optional<EndedWebcamSession> lastEnded;

    bool anySlotOccupied() const { return outgoing || incoming || local; }
};

// What a change sets: a new value for a slot, or its clear flag (leaving a slot as it is and clearing
// it differ), and a new lastEnded.
struct WebcamSessionStateChange {
    std::optional<OutgoingWebcamSession> outgoing{};
    bool clearOutgoing = false;
    std::optional<IncomingWebcamSession> incoming{};
    bool clearIncoming = false;
    std::optional<LocalWebcamSession> local{};
    bool clearLocal = false;
    std::optional<EndedWebcamSession> lastEnded{};
};

WebcamSessionState copyWebcamSessionState(const WebcamSessionState& state, const WebcamSessionStateChange& change);
