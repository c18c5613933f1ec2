#pragma once

#include "core/Container.h"
#include "session/controller/OutgoingSessionEngine.h"

// The controller's side of the session engine, joined to the server, the settings, the records and
// the follow-up of the host's artifacts. Built when something first views a host.
extern const Provider<OutgoingSessionEngine> outgoingSessionProvider;
