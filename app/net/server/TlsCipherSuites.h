#pragma once

#include <QList>
#include <QSslCipher>

// The suites the server accepts. Under TLS 1.2 only an ephemeral elliptic-curve key exchange
// (ECDHE) with an authenticated cipher (AES-GCM or ChaCha20-Poly1305): no static-RSA key exchange,
// which gives up forward secrecy, and no CBC with SHA-1 MACs. The TLS 1.3 suites stay as the TLS
// library offers them (all of them already are of this kind).
QList<QSslCipher> serverCipherSuites();
