#include "captures/receive/UploadRequestHeaders.h"

#include "core/ControlCharacters.h"
#include "core/wire/WireIds.h"

namespace {

// Longer than any content type a sender states; a peer's text in a log line never runs on.
constexpr qsizetype maxPrintedCharacters = 128;

std::optional<QByteArray> firstField(const QList<QPair<QByteArray, QByteArray>>& headers,
                                     const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace

QString UploadRequestHeaders::printable(const std::optional<QString>& text) {
    return text ? withoutControlCharacters(*text, maxPrintedCharacters) : QStringLiteral("null");
}

QString UploadRequestHeaders::printable(const std::optional<quint64>& number) {
    return number ? QString::number(*number) : QStringLiteral("null");
}

UploadRequestHeaders readUploadRequestHeaders(const QList<QPair<QByteArray, QByteArray>>& headers,
                                              std::optional<quint64> declaredLength) {
    UploadRequestHeaders read;
    if (const std::optional<QByteArray> token = firstField(headers, "x-webcam-upload-token")) {
        const QString text = QString::fromLatin1(*token);
        if (isUploadTokenSyntax(text))
            read.uploadToken = text;
    }
    if (const std::optional<QByteArray> type = firstField(headers, "content-type"))
        read.contentType = QString::fromLatin1(*type);
    // The framing reads a request without any length as an empty body; only a stated length counts.
    if (firstField(headers, "content-length"))
        read.contentLength = declaredLength;
    return read;
}
