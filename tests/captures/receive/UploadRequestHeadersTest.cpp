/*
 * Feeds header lists, as name and value pairs, to readUploadRequestHeaders together with the body
 * length taken from the request's framing, and checks the token, length and type that come back.
 * One loop runs a table whose rows hold the inputs next to the three expected results. A second
 * test covers printable, which turns such optional values into short text on one line.
 */
#include "captures/receive/UploadRequestHeaders.h"

#include <gtest/gtest.h>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The shortest token the table accepts: 42 characters are refused, 43 pass, 86 still pass and 87
// are refused.
const QByteArray token = QByteArray(43, 'a');

struct HeaderCase {
    const char* what;
    Headers headers;
    // An input, unlike the three optionals after it. It can be 0 while contentLength stays null,
    // because a missing content-length field is not a stated zero.
    std::optional<quint64> framedLength;
    std::optional<QString> uploadToken;
    std::optional<quint64> contentLength;
    // Null means the request has no content-type field; a field that is present but empty gives an
    // empty string inside the optional.
    std::optional<QString> contentType;
};

} // namespace

TEST(UploadRequestHeaders, ReadsWhatTheRequestStates) {
    const QString tokenText = QString::fromLatin1(token);
    const std::vector<HeaderCase> cases = {
        {"all three",
         {{"x-webcam-upload-token", token}, {"content-type", "video/mp4"}, {"content-length", "12"}},
         12,
         tokenText,
         12,
         QStringLiteral("video/mp4")},
        {"the first of repeated fields",
         {{"x-webcam-upload-token", token},
          {"x-webcam-upload-token", "x"},
          {"content-type", "image/jpeg"},
          {"content-type", "video/mp4"},
          {"content-length", "1"}},
         1,
         tokenText,
         1,
         QStringLiteral("image/jpeg")},
        {"a token outside the syntax",
         {{"x-webcam-upload-token", QByteArray(42, 'a')}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"a token with a character outside the syntax",
         {{"x-webcam-upload-token", token + "="}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"a token of 86 characters",
         {{"x-webcam-upload-token", QByteArray(86, '-')}},
         std::nullopt,
         QString(86, u'-'),
         std::nullopt,
         std::nullopt},
        {"a token of 87 characters",
         {{"x-webcam-upload-token", QByteArray(87, '_')}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        // The framing reads a request without a length as empty; that is not a stated length.
        {"no content-length",
         {{"content-type", "video/mp4"}},
         0,
         std::nullopt,
         std::nullopt,
         QStringLiteral("video/mp4")},
        {"a chunked body",
         {{"transfer-encoding", "chunked"}, {"content-type", "video/mp4"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         QStringLiteral("video/mp4")},
        // The type is kept byte for byte, so that only the exact declared type matches.
        {"a type in other letter case",
         {{"content-type", "Video/MP4"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         QStringLiteral("Video/MP4")},
        {"a type with bytes above ASCII",
         {{"content-type", "video/mp4\xff"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         QStringLiteral("video/mp4\u00ff")},
        {"an empty type", {{"content-type", ""}, {"content-length", "0"}}, 0, std::nullopt, 0, QString()},
    };
    for (const HeaderCase& c : cases) {
        const UploadRequestHeaders read = readUploadRequestHeaders(c.headers, c.framedLength);
        // Comparing the optionals themselves keeps a missing value apart from an empty or zero
        // one; the streamed text names the row that failed.
        EXPECT_EQ(read.uploadToken, c.uploadToken) << c.what;
        EXPECT_EQ(read.contentLength, c.contentLength) << c.what;
        EXPECT_EQ(read.contentType, c.contentType) << c.what;
    }
}

TEST(UploadRequestHeaders, PrintsPeerTextSafely) {
    EXPECT_EQ(UploadRequestHeaders::printable(std::optional<QString>()), "null");
    EXPECT_EQ(UploadRequestHeaders::printable(std::optional<quint64>()), "null");
    // This is 2 to the power of 32, one more than 32 bits can hold, so a narrower conversion would
    // print 0.
    EXPECT_EQ(UploadRequestHeaders::printable(std::optional<quint64>(4294967296u)), "4294967296");
    // CR and LF are dropped, not replaced, so text from the peer cannot start a line of its own.
    EXPECT_EQ(
        UploadRequestHeaders::printable(std::optional<QString>(QStringLiteral("video/mp4\r\nforged: line"))),
        "video/mp4forged: line");
    // Long text is cut to 128 characters.
    EXPECT_EQ(UploadRequestHeaders::printable(std::optional<QString>(QString(1000, u'x'))).size(), 128);
}
