#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// What an upload request states about itself before its body is read: the one-use token of the part,
// the length and the type of the body. Everything here comes from the peer.
struct UploadRequestHeaders {
    // The "x-webcam-upload-token" header, only when it has the token syntax.
    std::optional<QString> uploadToken;
    // The length the request states (its "content-length"); none for a chunked or unframed body.
    std::optional<quint64> contentLength;
    // The "content-type" header exactly as sent (each byte one character), compared exactly.
    std::optional<QString> contentType;

    // A stated value for a log line: control characters dropped, bounded, "null" when absent.
    static QString printable(const std::optional<QString>& text);
    static QString printable(const std::optional<quint64>& number);
};

// Reads the fields (names in lower case; the first of a repeated field counts) and the length that the
// request's framing parsed from its "content-length" (none for a chunked body).
UploadRequestHeaders readUploadRequestHeaders(const QList<QPair<QByteArray, QByteArray>>& headers,
                                              std::optional<quint64> declaredLength);
