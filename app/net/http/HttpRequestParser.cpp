/*
 * Drives http-parser over a connection's bytes and gathers each request's head through static
 * callbacks, while body bytes go straight to the listener. Pausing the library is how reading
 * stops: once when the head is complete and once when the request ends, and parse tells the two
 * apart by headDone_. The caller passes the unread rest in again after a head, and calls resume
 * before parsing on after an end. Even a request without a body needs that further parse call to
 * reach its end.
 */
#include "net/http/HttpRequestParser.h"

#include <QUrl>
#include <cstring>
#include <limits>

namespace {

HttpRequestParser* self(http_parser* parser) {
    return static_cast<HttpRequestParser*>(parser->data);
}

} // namespace

// The target is cut at the first raw question mark before decoding, so an escaped one stays in the
// path: /a%3Fb?x=1 gives /a?b.
QString HttpRequestParser::Head::path() const {
    const qsizetype queryAt = target.indexOf('?');
    const QByteArrayView encoded = QByteArrayView(target).first(queryAt < 0 ? target.size() : queryAt);
    // Decoding a path without escapes is reading it as UTF-8, without the copy the decoder makes.
    if (!encoded.contains('%'))
        return QString::fromUtf8(encoded);
    return QUrl::fromPercentEncoding(encoded.toByteArray());
}

QUrlQuery HttpRequestParser::Head::query() const {
    const qsizetype queryAt = target.indexOf('?');
    if (queryAt < 0)
        return {};
    return QUrlQuery(QString::fromUtf8(target.mid(queryAt + 1)));
}

HttpRequestParser::HttpRequestParser(Listener& listener, qsizetype maxHeadBytes)
    : listener_(listener)
    , maxHeadBytes_(maxHeadBytes) {
    http_parser_init(&parser_, HTTP_REQUEST);
    // The C callbacks find this object through the data pointer, which is why the parser must not
    // be copied.
    parser_.data = this;
}

const http_parser_settings& HttpRequestParser::settings() {
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = &HttpRequestParser::onMessageBegin;
        s.on_url = &HttpRequestParser::onUrl;
        s.on_header_field = &HttpRequestParser::onHeaderField;
        s.on_header_value = &HttpRequestParser::onHeaderValue;
        s.on_headers_complete = &HttpRequestParser::onHeadersComplete;
        s.on_body = &HttpRequestParser::onBody;
        s.on_message_complete = &HttpRequestParser::onMessageComplete;
        return s;
    }();
    return settings;
}

// After a head the pause is lifted here, so the next call goes on with the body. After an end it
// stays, and further calls read nothing until resume.
HttpRequestParser::Stop HttpRequestParser::parse(const char* data, qsizetype size, qsizetype* consumed) {
    *consumed = qsizetype(http_parser_execute(&parser_, &settings(), data, size_t(size)));
    const http_errno error = HTTP_PARSER_ERRNO(&parser_);
    if (error == HPE_PAUSED) {
        if (!headDone_)
            return Stop::end;
        headDone_ = false;
        http_parser_pause(&parser_, 0);
        return Stop::head;
    }
    if (error != HPE_OK)
        return headTooLarge_ ? Stop::headTooLarge : Stop::badRequest;
    return Stop::needMore;
}

void HttpRequestParser::resume() {
    http_parser_pause(&parser_, 0);
}

int HttpRequestParser::onMessageBegin(http_parser* parser) {
    HttpRequestParser* p = self(parser);
    // The last head's target keeps its storage for this one (its headers went to the request).
    p->head_.method.clear();
    // Resizing keeps the capacity for the next target. The method is cleared instead, as its array
    // only points at the library's static text.
    p->head_.target.resize(0);
    p->head_.headers.clear();
    p->head_.keepAlive = true;
    p->head_.declaredLength.reset();
    p->headBytes_ = 0;
    p->inValue_ = false;
    p->listener_.requestBegan();
    return 0;
}

// Counts the bytes of the target, header names and header values, not the separators: target /a
// with the header Host: b makes 2 + 4 + 1 = 7. Callers count before they append, so the stored
// head stays within the limit; reaching it exactly is allowed.
bool HttpRequestParser::countHeadBytes(size_t length) {
    headBytes_ += qsizetype(length);
    if (headBytes_ > maxHeadBytes_) {
        headTooLarge_ = true;
        return false;
    }
    return true;
}

int HttpRequestParser::onUrl(http_parser* parser, const char* at, size_t length) {
    HttpRequestParser* p = self(parser);
    // A non-zero return makes the library stop with an error, which parse then reports as
    // headTooLarge.
    if (!p->countHeadBytes(length))
        return 1;
    p->head_.target.append(at, qsizetype(length));
    return 0;
}

int HttpRequestParser::onHeaderField(http_parser* parser, const char* at, size_t length) {
    HttpRequestParser* p = self(parser);
    if (!p->countHeadBytes(length))
        return 1;
    // The library may deliver a name or value in several pieces. A new entry starts only for the
    // first header or after a value, so Ho followed by st extends one name to host.
    if (p->inValue_ || p->head_.headers.isEmpty()) {
        p->head_.headers.append({QByteArray(), QByteArray()});
        p->inValue_ = false;
    }
    p->head_.headers.last().first.append(QByteArray(at, qsizetype(length)).toLower());
    return 0;
}

int HttpRequestParser::onHeaderValue(http_parser* parser, const char* at, size_t length) {
    HttpRequestParser* p = self(parser);
    if (!p->countHeadBytes(length))
        return 1;
    if (p->head_.headers.isEmpty())
        return 1;
    p->inValue_ = true;
    p->head_.headers.last().second.append(at, qsizetype(length));
    return 0;
}

int HttpRequestParser::onHeadersComplete(http_parser* parser) {
    HttpRequestParser* p = self(parser);
    p->headDone_ = true;
    // The method names are static strings of the parser library.
    const char* method = http_method_str(http_method(parser->method));
    p->head_.method = QByteArray::fromRawData(method, qsizetype(std::strlen(method)));
    p->head_.keepAlive = http_should_keep_alive(parser) != 0;
    // The library marks a missing content length with the largest 64-bit value. For a request that
    // means no body, hence 0; a chunked body has an unknown length, hence none.
    if (parser->flags & F_CHUNKED)
        p->head_.declaredLength.reset();
    else
        p->head_.declaredLength =
            parser->content_length == std::numeric_limits<uint64_t>::max() ? 0 : parser->content_length;
    // Pausing here holds back the body callbacks until the caller has seen the head and can take
    // the body.
    http_parser_pause(parser, 1);
    return 0;
}

int HttpRequestParser::onBody(http_parser* parser, const char* at, size_t length) {
    self(parser)->listener_.bodyArrived(at, qsizetype(length));
    return 0;
}

int HttpRequestParser::onMessageComplete(http_parser* parser) {
    self(parser)->listener_.requestEnded();
    // Stops before a pipelined request that may follow in the same data, so its head cannot
    // overwrite this one yet.
    http_parser_pause(parser, 1);
    return 0;
}
