/*
 * Checks and creates the IDs, tokens and digests that travel as text. Each parse function returns
 * the text unchanged or throws FormatError, and the generators give texts that the matching syntax
 * checks accept. Lengths and alphabets are tested exactly, so uppercase hex is refused.
 */
#include "core/wire/WireIds.h"

#include "core/wire/FormatError.h"
#include "core/wire/StableErrorCodes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <array>

namespace {

bool isLowerHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isTokenCharacter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
}

bool isLowerHexOfLength(QStringView text, qsizetype length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), isLowerHex);
}

// Fills whole 32-bit words from the system generator, rounding the count up, and copies just the
// first N bytes: 16 bytes take 4 words.
template <std::size_t N> QByteArray secureRandomBytes() {
    std::array<quint32, (N + 3) / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), N);
}

} // namespace

bool isOpaqueId(QStringView text) {
    return isLowerHexOfLength(text, 32);
}

bool isOpaqueId(const QJsonValue& value) {
    return value.isString() && isOpaqueId(value.toString());
}

QString parseOpaqueId(const QJsonValue& value) {
    if (!isOpaqueId(value))
        throw FormatError("Invalid opaque ID");
    return value.toString();
}

// Sixteen bytes give the 32 lowercase hex digits isOpaqueId asks for.
QString newOpaqueId() {
    return QString::fromLatin1(secureRandomBytes<16>().toHex());
}

bool isUploadTokenSyntax(QStringView text) {
    return text.size() >= 43 && text.size() <= 86 && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isUploadTokenSyntax(const QJsonValue& value) {
    return value.isString() && isUploadTokenSyntax(value.toString());
}

QString parseUploadToken(const QJsonValue& value) {
    if (!isUploadTokenSyntax(value))
        throw FormatError("Invalid token");
    return value.toString();
}

// 32 bytes make 44 Base64 characters, the last one padding; without it 43 remain, the shortest
// length isUploadTokenSyntax takes. The URL alphabet uses "-" and "_", which it also allows.
QString newSecretToken() {
    return QString::fromLatin1(
        secureRandomBytes<32>().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The result has the 64 lowercase hex digits that parseSha256Digest expects.
QString hashToken(QStringView token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString parseSha256Digest(const QJsonValue& value) {
    if (!value.isString() || !isLowerHexOfLength(value.toString(), 64))
        throw FormatError("Invalid digest");
    return value.toString();
}

QString parseStableErrorCode(const QJsonValue& value) {
    if (!value.isString() || !isStableErrorCode(value.toString()))
        throw FormatError("Invalid stable error");
    return value.toString();
}

bool constantTimeEquals(QStringView a, QStringView b) {
    // The size test comes first, so characterDifference is called only for texts of equal length.
    return a.size() == b.size() && characterDifference(a, b) == 0;
}

QString artifactKey(QStringView sessionId, QStringView artifactId) {
    // Opaque IDs hold no colon, so for two of them the key splits in only one way.
    return sessionId.toString() + QLatin1Char(':') + artifactId.toString();
}
