#pragma once

#include <QtGlobal>

// A TCP port that nothing listens on now, for a server that a test starts later or for a connection
// that must be refused. It lies below the kernel's range for outgoing connections and for listeners on
// port 0, where the many sockets of other tests on this machine would take it meanwhile.
quint16 freePort();
