#pragma once

#include "captures/local/LocalCaptureCopies.h"
#include "core/Container.h"
#include "session/local/LocalSessionEngine.h"

// This computer's own copies of its captures in the records folder: a host's copies of what it sends
// and the local session's photos and videos.
extern const Provider<LocalCaptureCopies> localCaptureCopiesProvider;
// The local webcam session, in the session engine's local slot, storing its captures as records.
extern const Provider<LocalSessionEngine> localSessionProvider;
