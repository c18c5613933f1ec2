#include "net/server/HttpConnection.h"

#include "core/ConsoleLog.h"
#include "net/Loggers.h"
#include "net/server/TlsStream.h"

#include <charconv>

namespace {

// A body is read in large pieces; a request head takes one TLS record at most, so a connection that
// only ever sees heads keeps a small buffer.
constexpr qsizetype readChunk = 256 * 1024;
constexpr qsizetype headChunk = 16 * 1024;
// How long a refused client may keep sending after our reply went out before the connection is cut.
constexpr int lingerTimeout = 2000;

QByteArrayView reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

template <typename Number> void appendNumber(QByteArray& out, Number number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    Q_ASSERT(error == std::errc());
    out.append(digits, end - digits);
}

} // namespace

HttpConnection::HttpConnection(TlsStream* stream, std::shared_ptr<const Router> router,
                               const ServerLimits& limits, QObject* parent)
    : QObject(parent)
    , stream_(stream)
    , router_(std::move(router))
    , limits_(limits)
    , parser_(*this, limits_.maxHeaderBytes)
    , peerAddress_(stream->peerAddress())
    , peerPort_(stream->peerPort())
    , peerCertificate_(stream->peerCertificate()) {
    stream_->setParent(this);
    stream_->setReadBufferSize(limits_.bodyHighWater);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(stream_, &TlsStream::readyRead, this, &HttpConnection::process);
    connect(stream_, &TlsStream::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(stream_, &TlsStream::disconnected, this, &HttpConnection::onDisconnected);
    connect(stream_, &TlsStream::errorOccurred, this, &HttpConnection::onStreamFailed);
    clock_.start();
    armTimer();
    // Data may have arrived with the handshake already.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() {
    if (body_ && !messageDone_)
        body_->fail(QStringLiteral("connection closed"));
    if (client_)
        client_->markGone();
}

void HttpConnection::requestBegan() {
    phase_ = Phase::Head;
    headStart_ = clock_.elapsed();
    armTimer();
}

void HttpConnection::bodyArrived(const char* data, qsizetype size) {
    if (!body_)
        return;
    // A read that holds nothing but body goes to the body whole, shared rather than copied; the next
    // read then takes a buffer of its own.
    if (data == pending_.constData() && size == pending_.size())
        body_->append(pending_);
    else
        body_->append(data, size);
}

void HttpConnection::requestEnded() {
    messageDone_ = true;
    if (body_)
        body_->finish();
}

bool HttpConnection::canRead() const {
    switch (phase_) {
    case Phase::Idle:
        // A client that sends requests and does not read the replies gets no further request parsed
        // until it takes what waits for it.
        return unsentBytes() <= limits_.maxUnsentReplyBytes;
    case Phase::Head:
        return true;
    case Phase::Handling:
        return body_ && !messageDone_ && !body_->isCancelled() && body_->buffered() < limits_.bodyHighWater;
    case Phase::Closing:
        return false;
    }
    return false;
}

// Parses what has arrived and hands a request to its handler once the parsing stopped; a handler that
// answers at once lets the next request be parsed in the same run. A handler may end the connection
// (or the whole server) before it returns.
void HttpConnection::process() {
    if (phase_ == Phase::Closing) {
        stream_->discardInput();
        return;
    }
    if (processing_) {
        processAgain_ = true;
        return;
    }
    const QPointer<HttpConnection> alive(this);
    processing_ = true;
    do {
        processAgain_ = false;
        parse();
        if (const std::shared_ptr<HttpRequest> request = std::exchange(parsed_, nullptr)) {
            if (const std::optional<HttpHandler> handler = std::exchange(parsedHandler_, std::nullopt))
                serve(request, *handler);
            else
                sendResponse(HttpResponse::text(404, "Route not found"));
            if (!alive)
                return;
        }
    } while (processAgain_ && phase_ != Phase::Closing);
    processing_ = false;
    armTimer();
}

void HttpConnection::parse() {
    while (phase_ != Phase::Closing && canRead()) {
        if (pendingOffset_ >= pending_.size()) {
            // One buffer per connection, reused unless the body took it over: a fresh large allocation
            // per read costs more than the parsing.
            pendingOffset_ = 0;
            if (!pending_.isDetached())
                pending_ = QByteArray();
            const bool body = phase_ == Phase::Handling;
            pending_.resize(body ? readChunk : headChunk);
            const qint64 got =
                stream_->read(pending_.data(), pending_.size(),
                              body ? TlsStream::Extent::AllArrived : TlsStream::Extent::OneReceive);
            pending_.resize(got);
            // The body may keep this buffer: it keeps no more room than it holds.
            if (body && got < readChunk)
                pending_.squeeze();
            if (pending_.isEmpty())
                break;
            armTimer();
        }
        qsizetype consumed = 0;
        const HttpRequestParser::Stop stop =
            parser_.parse(pending_.constData() + pendingOffset_, pending_.size() - pendingOffset_, &consumed);
        pendingOffset_ += consumed;
        if (stop == HttpRequestParser::Stop::head) {
            startRequest();
        } else if (stop == HttpRequestParser::Stop::end) {
            // The next request waits until this reply is written.
            break;
        } else if (stop == HttpRequestParser::Stop::headTooLarge) {
            refuse(431, "Request header too large");
            break;
        } else if (stop == HttpRequestParser::Stop::badRequest) {
            refuse(400, "Bad request");
            break;
        }
    }
}

void HttpConnection::startRequest() {
    phase_ = Phase::Handling;
    continueSent_ = false;
    bodyWaited_ = 0;
    bodyWaitSince_ = -1;
    const HttpRequestParser::Head& head = parser_.head();
    keepAlive_ = head.keepAlive;
    // Made whole in one go: a default certificate, put in place and then replaced, costs a
    // certificate object of the TLS backend per request.
    auto request = std::make_shared<HttpRequest>(HttpRequest{.method = head.method,
                                                             .path = head.path(),
                                                             .query = head.query(),
                                                             .headers = head.headers,
                                                             .remoteAddress = peerAddress_,
                                                             .remotePort = peerPort_,
                                                             .peerCertificate = peerCertificate_,
                                                             .params = {},
                                                             .body = nullptr});

    const std::optional<quint64> declared = head.declaredLength;
    const bool expectsContinue = request->header("expect").toLower() == "100-continue";
    body_ = std::make_shared<RequestBody>(declared, expectsContinue);
    // A handler may keep its body past its reply: what that body says then is no longer ours to hear.
    connect(body_.get(), &RequestBody::drained, this, [this, body = body_.get()] {
        if (body == body_.get())
            onBodyDrained();
    });
    request->body = body_;
    client_ = request->client;
    if (declared == 0u)
        body_->finish();

    // Handlers start once the parsing has stopped, never inside the parser's run; by then a request
    // without a body has also been parsed to its end.
    auto match = router_->match(request->method, request->path);
    parsed_ = request;
    if (!match)
        return;
    request->params = std::move(match->params);
    parsedHandler_ = std::move(match->handler);
}

QCoro::Task<> HttpConnection::serve(std::shared_ptr<HttpRequest> request, HttpHandler handler) {
    QPointer<HttpConnection> alive(this);
    HttpResponse response;
    try {
        response = co_await handler(*request);
    } catch (const std::exception& error) {
        qCWarning(logServer).noquote() << withError(
            QStringLiteral("Request failed: ") + QString::fromLatin1(request->method) + u' ' + request->path,
            QString::fromUtf8(error.what()));
        response = HttpResponse::text(500, "Internal server error");
    }
    if (!alive)
        co_return;
    sendResponse(response);
}

void HttpConnection::sendResponse(const HttpResponse& response) {
    if (phase_ == Phase::Closing)
        return;
    // A body that was not read to its end cannot be skipped safely, and one the handler refused
    // says nothing good of the client: either way the connection ends with this reply.
    const bool close = !keepAlive_ || !messageDone_ || (body_ && body_->isCancelled());
    // One buffer per connection, reused: the reply is written in one piece, headers and body together,
    // so that it leaves as one TLS record.
    out_.resize(0);
    out_.reserve(256 + response.body.size());
    out_.append("HTTP/1.1 ");
    appendNumber(out_, response.status);
    out_.append(' ');
    out_.append(reasonPhrase(response.status));
    out_.append("\r\n");
    for (const auto& [name, value] : response.headers) {
        out_.append(name);
        out_.append(": ");
        out_.append(value);
        out_.append("\r\n");
    }
    out_.append("content-length: ");
    appendNumber(out_, response.body.size());
    out_.append(close ? "\r\nconnection: close\r\n\r\n" : "\r\nconnection: keep-alive\r\n\r\n");
    out_.append(response.body);
    stream_->write(out_);
    client_.reset();

    if (body_) {
        if (!messageDone_)
            body_->fail(QStringLiteral("request answered before its body ended"));
        body_.reset();
    }
    if (close) {
        phase_ = Phase::Closing;
        // The client may still be sending the body this reply refused. Closing at once would reset the
        // connection over that unread data and could destroy the reply before the client read it: drain
        // what still comes for a moment first, unless the client closes sooner.
        lingering_ = !messageDone_;
        if (!lingering_)
            stream_->disconnectFromHost();
        armTimer();
        return;
    }
    phase_ = Phase::Idle;
    messageDone_ = false;
    idleSince_ = clock_.elapsed();
    parser_.resume();
    armTimer();
    // The next request may have arrived already: parsed now, or once the run that served this one
    // (if one does) has returned.
    process();
}

void HttpConnection::refuse(int status, const QByteArray& text) {
    keepAlive_ = false;
    sendResponse(HttpResponse::text(status, text));
}

void HttpConnection::onBodyDrained() {
    if (!body_)
        return;
    if (body_->expectsContinue() && body_->wanted() && !continueSent_ && body_->received() == 0 &&
        !messageDone_) {
        continueSent_ = true;
        stream_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    armTimer();
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::abort() {
    phase_ = Phase::Closing;
    timer_.stop();
    stream_->abort();
}

void HttpConnection::onDisconnected() {
    if (body_ && !messageDone_)
        body_->fail(QStringLiteral("connection closed"));
    if (client_)
        client_->markGone();
    phase_ = Phase::Closing;
    timer_.stop();
    deleteLater();
}

// A failed stream (a TLS record that does not decrypt, for one) has ended: disconnected follows and
// closes the connection, and a handler awaiting the body learns why.
void HttpConnection::onStreamFailed() {
    qCDebug(logServer).noquote() << "Connection from" << peerAddress_.toString()
                                 << "failed:" << stream_->errorString();
    if (body_ && !messageDone_)
        body_->fail(QStringLiteral("connection failed"));
}

qint64 HttpConnection::unsentBytes() const {
    return stream_->bytesToWrite();
}

void HttpConnection::onBytesWritten() {
    // The client took some of its replies: a pipelined request held back may be parsed now (which
    // moves the deadline too).
    if (phase_ == Phase::Idle && !processing_)
        process();
    else
        armTimer();
}

bool HttpConnection::waitingForBody() const {
    return phase_ == Phase::Handling && body_ && body_->wanted() && !messageDone_ && body_->buffered() == 0;
}

// Only the time the handler waits for the client counts against the body's rate; the time the
// handler itself takes (while the connection has stopped reading) does not.
void HttpConnection::updateBodyWait(qint64 now) {
    const bool waiting = waitingForBody();
    if (waiting && bodyWaitSince_ < 0) {
        bodyWaitSince_ = now;
    } else if (!waiting && bodyWaitSince_ >= 0) {
        bodyWaited_ += now - bodyWaitSince_;
        bodyWaitSince_ = -1;
    }
}

qint64 HttpConnection::bodyWaited(qint64 now) const {
    return bodyWaited_ + (bodyWaitSince_ >= 0 ? now - bodyWaitSince_ : 0);
}

// Milliseconds from now until the connection's current deadline, or -1 for none.
qint64 HttpConnection::deadline(qint64 now) const {
    switch (phase_) {
    case Phase::Idle:
        if (unsentBytes() > 0)
            return limits_.writeIdleTimeout;
        return qMax<qint64>(0, limits_.idleTimeout - (now - idleSince_));
    case Phase::Head:
        return qMax<qint64>(0, limits_.headerTimeout - (now - headStart_));
    case Phase::Handling:
        if (waitingForBody()) {
            // Each byte received buys the time it takes at the least rate, on top of a first grace.
            const qint64 allowed =
                limits_.bodyIdleTimeout + qint64(body_->received() * 1000 / quint64(limits_.minBodyRate));
            return qBound(qint64(0), allowed - bodyWaited(now), qint64(limits_.bodyIdleTimeout));
        }
        if (unsentBytes() > 0)
            return limits_.writeIdleTimeout;
        return -1;
    case Phase::Closing:
        return lingering_ ? lingerTimeout : limits_.writeIdleTimeout;
    }
    return -1;
}

void HttpConnection::armTimer() {
    const qint64 now = clock_.elapsed();
    updateBodyWait(now);
    // A reply still on its way is not idleness: the idle limit counts from when it has gone.
    if (phase_ == Phase::Idle && unsentBytes() > 0)
        idleSince_ = now;
    // Progress only moves the deadline; the timer itself is restarted for a nearer deadline, or when
    // it fires early, so a fast stream does not re-register a timer for every piece it reads.
    limit_ = deadline(now);
    progressAt_ = now;
    if (limit_ < 0)
        return;
    if (!timer_.isActive() || timerDueAt_ > now + limit_)
        scheduleTimeout(now, limit_);
}

void HttpConnection::scheduleTimeout(qint64 now, qint64 in) {
    timer_.start(int(in));
    timerDueAt_ = now + in;
}

void HttpConnection::onTimeout() {
    if (limit_ < 0)
        return;
    const qint64 now = clock_.elapsed();
    const qint64 remaining = limit_ - (now - progressAt_);
    if (remaining > 0) {
        scheduleTimeout(now, remaining);
        return;
    }
    switch (phase_) {
    case Phase::Head:
        qCDebug(logServer).noquote() << "Request head too slow from" << peerAddress_.toString();
        refuse(408, "Request timeout");
        return;
    case Phase::Handling:
        if (body_)
            body_->fail(QStringLiteral("request body timed out"));
        qCDebug(logServer).noquote() << "Request body stalled or too slow from" << peerAddress_.toString();
        abort();
        return;
    case Phase::Closing:
        if (lingering_) {
            lingering_ = false;
            stream_->disconnectFromHost();
            armTimer();
            return;
        }
        abort();
        return;
    case Phase::Idle:
        abort();
        return;
    }
}
