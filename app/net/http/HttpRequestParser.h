#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <http_parser.h>
#include <optional>

// The requests of one connection, read from its bytes with http-parser one at a time. Reading stops
// when a request's head is complete, so that its handler can start, and when the request has ended,
// so that the next one waits until this one is answered. The head is bounded in bytes.
class HttpRequestParser {
public:
    // Told as a request is read.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void requestBegan() = 0;
        virtual void bodyArrived(const char* data, qsizetype size) = 0;
        virtual void requestEnded() = 0;
    };

    // A request's head.
    struct Head {
        QByteArray method;
        QByteArray target;                            // the request target as sent
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in arrival order
        bool keepAlive = true;
        std::optional<quint64> declaredLength; // the content length (0 when none is given); none when chunked

        // The target's path, percent-decoded, and its query.
        QString path() const;
        QUrlQuery query() const;
    };

    enum class Stop {
        needMore,     // every byte was read
        head,         // a head is complete: head() holds it, and reading may go on with the body
        end,          // the request ended: nothing more is read until resume()
        badRequest,   // the bytes are no HTTP/1.1 request
        headTooLarge, // the request line and header fields passed maxHeadBytes
    };

    HttpRequestParser(Listener& listener, qsizetype maxHeadBytes);
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    // Reads from `data` until all of it is read or reading stops; `consumed` tells how much was read.
    Stop parse(const char* data, qsizetype size, qsizetype* consumed);
    const Head& head() const { return head_; }
    // After an end: the next request may be read.
    void resume();

private:
    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);
    static const http_parser_settings& settings();
    bool countHeadBytes(size_t length);

    Listener& listener_;
    qsizetype maxHeadBytes_;
    http_parser parser_;
    Head head_;
    qsizetype headBytes_ = 0;
    bool inValue_ = false;
    bool headDone_ = false;
    bool headTooLarge_ = false;
};
