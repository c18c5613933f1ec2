#pragma once

#include "session/model/IceCandidateDto.h"
#include "session/webrtc/PeerConnection.h"

#include <QList>

// Adds the peer's candidates to the connection (when there is one) in their order, counting each,
// until the session's runtime is closed.
inline void addRemoteCandidates(PeerConnection* connection, const QList<IceCandidateDto>& candidates,
                                int& count, const bool& closed) {
    for (const IceCandidateDto& candidate : candidates) {
        if (closed)
            return;
        if (connection)
            connection->addIceCandidate(candidate.sdpMLineIndex.value_or(0), candidate.candidate);
        ++count;
    }
}
