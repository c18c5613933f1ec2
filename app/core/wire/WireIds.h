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

// The character pairs of two texts of one length, each combined by exclusive-or and all of them by or:
// zero exactly when the texts are equal. Every pair is read wherever the first difference lies, so the
// time taken tells nothing of the texts. `Text` is any indexable text of QChar.
template <typename Text> char16_t characterDifference(const Text& a, const Text& b) {
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char16_t(a[i].unicode() ^ b[i].unicode());
    return difference;
}

// Equal lengths (a length is no secret), then no characterDifference.
bool constantTimeEquals(QStringView a, QStringView b);

// "<sessionId>:<artifactId>", the key of every per-artifact map of the transfer layer.
QString artifactKey(QStringView sessionId, QStringView artifactId);
