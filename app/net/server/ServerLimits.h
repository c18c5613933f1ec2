#pragma once

#include <QtGlobal>

// The bounds every connection of the HTTPS server lives within. Times in milliseconds.
struct ServerLimits {
    int handshakeTimeout = 10000;         // TLS handshake must finish within this
    int idleTimeout = 30000;              // a kept-alive connection idle since its last reply
    int headerTimeout = 10000;            // from a request's first byte to the end of its head
    int bodyIdleTimeout = 30000;          // a body that the handler waits for and that stops arriving
    int writeIdleTimeout = 30000;         // a reply that the client stops taking
    qsizetype maxHeaderBytes = 16384;     // request line and header fields together
    qsizetype bodyHighWater = 512 * 1024; // buffered body bytes at which reading pauses
    // A body the handler waits for must keep up this average rate (bytes per second of waiting,
    // after a first bodyIdleTimeout of grace), so that trickling a byte now and then cannot hold it.
    qint64 minBodyRate = 4096;
    // Reply bytes not yet taken by a client at which no further pipelined request is parsed.
    qsizetype maxUnsentReplyBytes = 1 << 20;
    // Open connections in all, handshakes included: far above a LAN of devices (a few connections
    // each), far below the descriptors the process may hold.
    int maxConnections = 256;
    // Open connections from one remote address: a device's clients use a handful at a time, and the
    // server's own readiness probe one; a single host cannot take the whole server.
    int maxConnectionsPerAddress = 32;
    // Handshakes not yet finished at which accepting pauses until one of them ends.
    int maxPendingHandshakes = 64;
};
