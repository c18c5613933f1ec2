/*
 * Sends one HTTP/1.1 request over a TLS connection of its own and collects the reply, driven by
 * socket signals. The constructor builds the head and starts connecting; onEncrypted moves the
 * exchange on to sending, the end of the body or the first reply bytes move it to receiving, and
 * finish() ends it from whichever phase it is in. Socket errors, time-outs, cancelling and bad
 * replies go through fail(), which records the kind and calls finish(). result() then turns the
 * stored state into a reply or an exception.
 */
#include "net/client/PeerStreamExchange.h"

#include "net/client/CancelToken.h"
#include "net/guards/RequestGuards.h"
#include "net/http/StreamingBuffers.h"

#include <QIODevice>
#include <QUrl>

namespace {

PeerStreamExchange* self(http_parser* parser) {
    return static_cast<PeerStreamExchange*>(parser->data);
}

} // namespace

PeerStreamExchange::PeerStreamExchange(QByteArray method, const QUrl& url,
                                       const QList<QPair<QByteArray, QByteArray>>& headers, QIODevice* body,
                                       const QSslConfiguration& tls, const PeerClientTimeouts& timeouts,
                                       PeerCertificatePins& pins, CancelToken* cancel,
                                       std::function<void(qint64, qint64)> progress)
    : PeerExchangeBase(pins, url.host(), url.port(443))
    , timeouts_(timeouts)
    , url_(url.toString())
    , body_(body)
    , progress_(std::move(progress)) {
    keepStreamingBuffersInHeap();
    http_parser_init(&parser_, HTTP_RESPONSE);
    // The parser's callbacks are static functions without an object; self() gets the exchange back
    // from this pointer.
    parser_.data = this;
    connect(&timer_, &QTimer::timeout, this, &PeerStreamExchange::onTimeout);

    // Counted from the device's current position: a 1000-byte device standing at 200 sends 800
    // bytes. No device means a length of 0.
    total_ = body_ ? qMax<qint64>(0, body_->size() - body_->pos()) : 0;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address has colons of its own, so brackets keep the port apart: "::1" with port 8443
    // becomes "[::1]:8443".
    const QByteArray hostName = host_.contains(u':') ? '[' + host_.toLatin1() + ']' : host_.toLatin1();
    head_ =
        method + ' ' + target + " HTTP/1.1\r\nhost: " + hostName + ':' + QByteArray::number(port_) + "\r\n";
    for (const auto& [name, value] : headers) {
        // The length is the device's: it is what goes out.
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            head_ += name + ": " + value + "\r\n";
    }
    // Asking the peer to close lets a reply without a length end at the disconnect, and lets
    // finish() drop the socket once the reply is in.
    head_ += "content-length: " + QByteArray::number(total_) + "\r\nconnection: close\r\n\r\n";

    socket_.setSslConfiguration(tls);
    connect(&socket_, &QSslSocket::encrypted, this, &PeerStreamExchange::onEncrypted);
    connect(&socket_, &QSslSocket::sslErrors, this, &PeerStreamExchange::onSslErrors);
    // The plain bytes move into the TLS layer first and reach the peer later: both make room.
    connect(&socket_, &QSslSocket::bytesWritten, this, &PeerStreamExchange::sendMoreLater);
    connect(&socket_, &QSslSocket::encryptedBytesWritten, this, &PeerStreamExchange::sendMoreLater);
    connect(&socket_, &QSslSocket::readyRead, this, &PeerStreamExchange::onReadyRead);
    connect(&socket_, &QSslSocket::disconnected, this, &PeerStreamExchange::onDisconnected);
    connect(&socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer closing after its reply is the end of the exchange, told by onDisconnected.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        fail(error == QAbstractSocket::SslHandshakeFailedError ? PeerRequestError::Kind::untrusted
                                                               : PeerRequestError::Kind::connectionFailed,
             socket_.errorString());
    });
    // A token cancelled earlier has already sent its signal, so the state is checked as well; in
    // that case no connection is opened.
    if (cancel) {
        connect(cancel, &CancelToken::cancelled, this, [this] { fail(PeerRequestError::Kind::cancelled); });
        if (cancel->isCancelled()) {
            fail(PeerRequestError::Kind::cancelled);
            return;
        }
    }
    // The phase stays connecting until onEncrypted, so this limit covers the host lookup, the TCP
    // connection and the TLS handshake together.
    arm(timeouts_.connect);
    socket_.connectToHostEncrypted(host_, quint16(port_));
}

PeerStreamExchange::~PeerStreamExchange() {
    // Aborting can emit disconnected at once; with the signals cut first, no handler runs on an
    // object that is being destroyed.
    disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
}

const http_parser_settings& PeerStreamExchange::parserSettings() {
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_header_field = &PeerStreamExchange::onHeaderField;
        s.on_header_value = &PeerStreamExchange::onHeaderValue;
        s.on_body = &PeerStreamExchange::onBody;
        s.on_message_complete = &PeerStreamExchange::onMessageComplete;
        return s;
    }();
    return settings;
}

// The parser may hand over a name or a value in several pieces. A piece that follows a value opens
// a new pair, other pieces extend the current name: "Content-" then "Type" gives one
// "content-type". Names are kept in lower case, values as they came.
int PeerStreamExchange::onHeaderField(http_parser* parser, const char* at, size_t length) {
    PeerStreamExchange* e = self(parser);
    if (e->inHeaderValue_ || e->reply_.headers.isEmpty()) {
        e->reply_.headers.append({QByteArray(), QByteArray()});
        e->inHeaderValue_ = false;
    }
    e->reply_.headers.last().first.append(QByteArray(at, qsizetype(length)).toLower());
    return 0;
}

int PeerStreamExchange::onHeaderValue(http_parser* parser, const char* at, size_t length) {
    PeerStreamExchange* e = self(parser);
    if (e->reply_.headers.isEmpty())
        return 1;
    e->inHeaderValue_ = true;
    e->reply_.headers.last().second.append(at, qsizetype(length));
    return 0;
}

int PeerStreamExchange::onBody(http_parser* parser, const char* at, size_t length) {
    PeerStreamExchange* e = self(parser);
    // Checked before appending, so the kept body never passes the limit: exactly 4194304 bytes are
    // accepted, one more is not. The non-zero return stops the parser with an error, which
    // onReadyRead reports as a malformed reply.
    if (e->reply_.body.size() + qint64(length) > maxReplyBodyBytes)
        return 1;
    e->reply_.body.append(at, qsizetype(length));
    return 0;
}

int PeerStreamExchange::onMessageComplete(http_parser* parser) {
    PeerStreamExchange* e = self(parser);
    // An interim reply ("100 Continue") is not the answer.
    if (parser->status_code >= 100 && parser->status_code < 200) {
        // The headers of the interim reply must not mix with those of the final one, which the
        // parser goes on to read.
        e->reply_.headers.clear();
        e->inHeaderValue_ = false;
        return 0;
    }
    e->reply_.status = int(parser->status_code);
    e->replyComplete_ = true;
    // Stops the parser here, so that bytes after the reply are not read as another message.
    // Pausing also sets the parser's error number, which is why onReadyRead looks at
    // replyComplete_ before it looks for an error.
    http_parser_pause(parser, 1);
    return 0;
}

void PeerStreamExchange::onSslErrors(const QList<QSslError>& errors) {
    // Peers' certificates are self-signed; the pins decide.
    const QSslCertificate presented =
        errors.isEmpty() ? socket_.peerCertificate() : errors.first().certificate();
    if (accepts(presented))
        socket_.ignoreSslErrors();
    else
        fail(PeerRequestError::Kind::untrusted);
}

// A handshake without certificate errors never passes through onSslErrors, so the pins are asked
// here too, before the first byte of the request is written.
void PeerStreamExchange::onEncrypted() {
    if (!accepts(socket_.peerCertificate()))
        return fail(PeerRequestError::Kind::untrusted);
    phase_ = Phase::sending;
    arm(timeouts_.send);
    socket_.write(head_);
    head_.clear();
    sendMore();
}

void PeerStreamExchange::sendMore() {
    if (phase_ != Phase::sending)
        return;
    // Restarted at each refill, so the send limit bounds a stall and not the whole upload.
    arm(timeouts_.send);
    QByteArray piece;
    // The phase is tested on each round because the progress callback may cancel the exchange. The
    // waiting bytes are tested before a piece is read, so they can pass the high-water mark by
    // about one piece. A 300 KiB body goes out as 128, 128 and 44 KiB when the device fills each
    // read; an empty one skips the loop.
    while (phase_ == Phase::sending && sent_ < total_ &&
           socket_.bytesToWrite() + socket_.encryptedBytesToWrite() < unsentHighWater) {
        if (piece.isEmpty())
            piece.resize(pieceBytes);
        const qint64 got = body_->read(piece.data(), qMin(pieceBytes, total_ - sent_));
        // A short read is fine, the loop asks for the rest. Nothing at all while bytes are still
        // owed means the announced content-length cannot be met, so the request fails.
        if (got <= 0)
            return fail(PeerRequestError::Kind::connectionFailed,
                        QStringLiteral("the body could not be read to its end"));
        socket_.write(piece.constData(), got);
        // Counts bytes handed to the socket, so the reported progress can run ahead of what the
        // peer has received.
        sent_ += got;
        if (progress_)
            progress_(sent_, total_);
    }
    if (phase_ == Phase::sending && sent_ >= total_)
        enterReceiving();
}

// The socket tells of room while it writes, and writing more there would write again within the
// same turn of the event loop, on and on while a fast peer keeps reading: the next piece waits for a
// turn of its own, so one upload never holds the loop for more than one refill.
void PeerStreamExchange::sendMoreLater() {
    // Both written signals may fire many times in one turn; they share a single queued refill.
    if (sendMoreQueued_)
        return;
    sendMoreQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refill, so that signals raised by its own writes can queue the
            // next one.
            sendMoreQueued_ = false;
            sendMore();
        },
        Qt::QueuedConnection);
}

void PeerStreamExchange::enterReceiving() {
    // onReadyRead calls this for every chunk, but the timer is armed only on entering the phase:
    // the receive limit bounds the whole reply, not the gap between chunks.
    if (phase_ == Phase::receiving || phase_ == Phase::done)
        return;
    phase_ = Phase::receiving;
    arm(timeouts_.receive);
}

void PeerStreamExchange::onReadyRead() {
    if (phase_ == Phase::done)
        return;
    // A reply before the whole body went out refuses it: nothing more is sent.
    enterReceiving();
    const QByteArray data = socket_.readAll();
    http_parser_execute(&parser_, &parserSettings(), data.constData(), size_t(data.size()));
    if (replyComplete_)
        return finish();
    if (HTTP_PARSER_ERRNO(&parser_) != HPE_OK)
        fail(PeerRequestError::Kind::connectionFailed, QStringLiteral("malformed reply"));
}

void PeerStreamExchange::onDisconnected() {
    if (phase_ == Phase::done)
        return;
    // Bytes that arrived together with the close must reach the parser before it is told that the
    // input has ended.
    if (socket_.bytesAvailable() > 0)
        onReadyRead();
    if (phase_ == Phase::done)
        return;
    // A reply without a length ends with the connection.
    http_parser_execute(&parser_, &parserSettings(), nullptr, 0);
    // The zero-length call above marks the end of input. It completes only a body that runs until
    // the close; a reply cut short of its content-length leaves replyComplete_ false and fails
    // below.
    if (replyComplete_)
        return finish();
    fail(PeerRequestError::Kind::connectionFailed, QStringLiteral("connection closed before the reply"));
}

void PeerStreamExchange::onTimeout() {
    // The phase at expiry names the limit that ran out; finish() stops the timer, so done does not
    // get here.
    fail(phase_ == Phase::connecting ? PeerRequestError::Kind::connectTimeout
         : phase_ == Phase::sending  ? PeerRequestError::Kind::sendTimeout
                                     : PeerRequestError::Kind::receiveTimeout);
}

void PeerStreamExchange::cancel() {
    fail(PeerRequestError::Kind::cancelled);
}

void PeerStreamExchange::fail(PeerRequestError::Kind kind, const QString& why) {
    // The first outcome stands: a later error or cancel changes neither a recorded failure nor a
    // finished reply.
    if (finished_)
        return;
    failure_ = kind;
    failureText_ = why;
    finish();
}

void PeerStreamExchange::finish() {
    if (finished_)
        return;
    // Both marks are set and the signals cut before the abort, which can emit disconnected at once
    // and would otherwise enter onDisconnected in the middle of finishing.
    finished_ = true;
    phase_ = Phase::done;
    timer_.stop();
    // The reply is in (the connection was to close after it anyway), or the exchange failed.
    disconnect(&socket_, nullptr, this, nullptr);
    socket_.abort();
    settleLater();
}

PeerReply PeerStreamExchange::result() const {
    // With neither a failure nor a complete reply, as when asked before the exchange has ended,
    // the error reads as cancelled.
    if (failure_ || !replyComplete_)
        throw PeerRequestError::of(failure_.value_or(PeerRequestError::Kind::cancelled), url_, failureText_);
    return reply_;
}
