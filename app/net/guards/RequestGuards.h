#pragma once

#include "core/wire/WireIds.h"
#include "net/http/HttpRequest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <optional>

// The small checks every route shares: who is asking, how big the body may be, which token it
// carries, and comparisons that do not leak where two secrets differ.

// The remote IP address of the request's connection (without the port); IPv4 in dotted form.
QString remoteAddressOf(const HttpRequest& request);

// The body as text, or nothing when it is larger than `limit` bytes. A declared length over the
// limit is refused before anything is read; otherwise reading stops at the first byte over the limit.
// Malformed UTF-8 throws FormatError; a broken connection throws RequestBody::Failure.
QCoro::Task<std::optional<QString>> readRequestBody(HttpRequest& request, qint64 limit = 65536);

// The token of an "authorization: Bearer <token>" header in the accepted token syntax, or nothing.
std::optional<QString> bearerTokenOf(const HttpRequest& request);

// SHA-1 of the certificate's DER bytes in lower-case hexadecimal; empty for a null certificate.
QString certificateFingerprint(const QSslCertificate& certificate);

// The header alone is public: a request proves a fingerprint only when its TLS client certificate
// has that fingerprint too (letter case aside).
bool presentsFingerprint(const HttpRequest& request, QStringView claimedFingerprint);
