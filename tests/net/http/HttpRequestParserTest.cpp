#include "net/http/HttpRequestParser.h"

#include <gtest/gtest.h>

namespace {

// Collects what one connection's parser tells, and the heads it completes.
struct Listener : HttpRequestParser::Listener {
    QByteArray body;
    int ended = 0;
    void requestBegan() override {}
    void bodyArrived(const char* data, qsizetype size) override { body.append(data, size); }
    void requestEnded() override { ++ended; }
};

struct Seen {
    QByteArray method;
    QByteArray target;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool keepAlive;
    std::optional<quint64> declaredLength;
};

// Parses every request of `bytes` in turn, resuming after each end as the connection does.
QList<Seen> parseAll(const QByteArray& bytes) {
    Listener listener;
    HttpRequestParser parser(listener, 4096);
    QList<Seen> heads;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype consumed = 0;
        const HttpRequestParser::Stop stop =
            parser.parse(bytes.constData() + at, bytes.size() - at, &consumed);
        at += consumed;
        if (stop == HttpRequestParser::Stop::head) {
            const HttpRequestParser::Head& head = parser.head();
            heads.append(
                {head.method, head.target, head.path(), head.headers, head.keepAlive, head.declaredLength});
        } else if (stop == HttpRequestParser::Stop::end) {
            parser.resume();
        } else {
            ADD_FAILURE() << "parsing stopped with " << int(stop) << " at byte " << at;
            break;
        }
    }
    return heads;
}

} // namespace

// Requests on one connection follow each other through the same parser: each head is its own, with
// nothing left over from the one before (target, headers, length, keep-alive), and the path is
// percent-decoded as UTF-8 whether or not it holds escapes.
TEST(HttpRequestParser, EachRequestOfAConnectionGetsAHeadOfItsOwn) {
    const QByteArray bytes = "POST /upload/caf%C3%A9%20au%20lait?x=1 HTTP/1.1\r\n"
                             "Host: a\r\nContent-Length: 3\r\nX-Long-Header-Name: long value\r\n\r\n"
                             "abc"
                             "GET /i HTTP/1.1\r\nHost: b\r\n\r\n"
                             "GET /caf\xc3\xa9/100%25 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                             "DELETE /raw/\xc3\xa9t\xc3\xa9 HTTP/1.0\r\n\r\n";
    const QList<Seen> heads = parseAll(bytes);
    ASSERT_EQ(heads.size(), 4);

    EXPECT_EQ(heads[0].method, "POST");
    EXPECT_EQ(heads[0].target, "/upload/caf%C3%A9%20au%20lait?x=1");
    EXPECT_EQ(heads[0].path, QString::fromUtf8("/upload/caf\xc3\xa9 au lait"));
    EXPECT_EQ(heads[0].headers.size(), 3);
    EXPECT_EQ(heads[0].headers[2], qMakePair(QByteArray("x-long-header-name"), QByteArray("long value")));
    EXPECT_EQ(heads[0].declaredLength, std::optional<quint64>(3));
    EXPECT_TRUE(heads[0].keepAlive);

    EXPECT_EQ(heads[1].method, "GET");
    EXPECT_EQ(heads[1].target, "/i");
    EXPECT_EQ(heads[1].path, "/i");
    const QList<QPair<QByteArray, QByteArray>> onlyHost{{"host", "b"}};
    EXPECT_EQ(heads[1].headers, onlyHost);
    EXPECT_EQ(heads[1].declaredLength, std::optional<quint64>(0));

    EXPECT_EQ(heads[2].path, QString::fromUtf8("/caf\xc3\xa9/100%"));
    EXPECT_FALSE(heads[2].declaredLength.has_value());

    EXPECT_EQ(heads[3].method, "DELETE");
    EXPECT_EQ(heads[3].path, QString::fromUtf8("/raw/\xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE(heads[3].headers.isEmpty());
    EXPECT_FALSE(heads[3].keepAlive);
    EXPECT_EQ(heads[3].declaredLength, std::optional<quint64>(0));
}
