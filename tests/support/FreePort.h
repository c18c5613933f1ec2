#pragma once

#include <QtGlobal>

// A TCP port that nothing listens on now, for a server that the test starts later. It is taken at random
// below the system's range of ephemeral ports, where no outgoing connection takes its local port, so
// that tests running side by side seldom pick the same one.
quint16 freePort();
