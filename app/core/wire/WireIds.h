#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

// Identifiers and secrets that travel in peer messages, with their strict readers and makers.

// 32 characters of 0-9 and a-f, nothing around them.
bool isOpaqueId(QStringView text);
inline bool isOpaqueId(const QString& text) {
    return isOpaqueId(QStringView(text));
}
bool isOpaqueId(const QJsonValue& value);
// The id text, else "Invalid opaque ID".
QString parseOpaqueId(const QJsonValue& value);
// 16 secure random bytes as lower-case hexadecimal.
QString newOpaqueId();

// 43 to 86 characters of A-Z, a-z, 0-9, "-" and "_": the syntax of every secret token we accept.
bool isUploadTokenSyntax(QStringView text);
inline bool isUploadTokenSyntax(const QString& text) {
    return isUploadTokenSyntax(QStringView(text));
}
bool isUploadTokenSyntax(const QJsonValue& value);
// The token text, else "Invalid token".
QString parseUploadToken(const QJsonValue& value);
// 32 secure random bytes in unpadded base64url (43 characters).
QString newSecretToken();
// What is kept of a token that must be checked later: SHA-256 of its UTF-8 bytes, lower-case hex.
QString hashToken(QStringView token);

// 64 lower-case hexadecimal characters, else "Invalid digest".
QString parseSha256Digest(const QJsonValue& value);
// One of the stable error codes, else "Invalid stable error".
QString parseStableErrorCode(const QJsonValue& value);

// Equal lengths, then every character pair combined so the time taken does not depend on where they differ.
bool constantTimeEquals(QStringView a, QStringView b);

// "<sessionId>:<artifactId>", the key of every per-artifact map of the transfer layer.
QString artifactKey(QStringView sessionId, QStringView artifactId);
