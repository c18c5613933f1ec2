/*
 * Derives the next session state from a copy of the current one, so the state passed in stays
 * unchanged.
 */
#include "session/host/WebcamSessionState.h"

namespace {
template <typename Slot>
void apply(std::optional<Slot>& slot, const std::optional<Slot>& value, bool clear) {
    // A value wins over the clear flag when both are set; with neither, the slot stays.
    if (value)
        slot = value;
    else if (clear)
        slot.reset();
}
} // namespace

WebcamSessionState copyWebcamSessionState(const WebcamSessionState& state, const WebcamSessionStateChange& change) {
    WebcamSessionState next = state;
    apply(next.outgoing, change.outgoing, change.clearOutgoing);
    apply(next.incoming, change.incoming, change.clearIncoming);
    apply(next.local, change.local, change.clearLocal);
    if (change.lastEnded)
        next.lastEnded = change.lastEnded;
    return next;
}
