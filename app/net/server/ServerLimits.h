#pragma once

#include <QtGlobal>

// The bounds every connection of the HTTPS server lives within. Times in milliseconds.
struct ServerLimits {
    int handshakeTimeout = 10000;      // TLS handshake must finish within this
    int idleTimeout = 30000;           // a kept-alive connection with no request in flight
    int headerTimeout = 10000;         // from a request's first byte to the end of its head
    int bodyIdleTimeout = 30000;       // a body that the handler waits for and that stops arriving
    int writeIdleTimeout = 30000;      // a reply that the client stops taking
    qsizetype maxHeaderBytes = 16384;  // request line and header fields together
    qsizetype bodyHighWater = 1 << 20; // buffered body bytes at which reading pauses
};
