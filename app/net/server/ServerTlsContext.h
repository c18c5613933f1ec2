#pragma once

#include "net/OpenSslPointers.h"

#include <QSslConfiguration>
#include <QString>

// The server's TLS settings as OpenSSL takes them: the configuration's certificate, key and suites,
// TLS 1.2 or later, and every client asked for its certificate without being required to send one.
// Null when the certificate or the key cannot be used, with the reason.
SslContextPtr makeServerTlsContext(const QSslConfiguration& tls, QString* reason);

// The reason OpenSSL gave for its latest failure on this thread; empty when it gave none.
QString lastOpenSslReason();
