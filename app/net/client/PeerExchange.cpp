/*
 * Takes one reply through connecting, sending and receiving, with a single timer rearmed for each
 * phase. The reply's signals move the phase forward, never back. A refused certificate, a timeout
 * or a cancel records a failure, and the first one recorded is the one reported. Every ending
 * meets in onFinished, which stops the timer and queues `settled`; after that, result() turns the
 * outcome into a PeerReply or an exception.
 */
#include "net/client/PeerExchange.h"

#include "net/client/CancelToken.h"
#include "net/guards/RequestGuards.h"

#include <QNetworkReply>

PeerExchange::PeerExchange(QNetworkReply* reply, const PeerClientTimeouts& timeouts,
                           PeerCertificatePins& pins, bool hasBody, CancelToken* cancel)
    : PeerExchangeBase(pins, reply->url().host(), reply->url().port())
    , reply_(reply)
    , timeouts_(timeouts)
    , url_(reply->url().toString())
    , hasBody_(hasBody) {
    connect(&timer_, &QTimer::timeout, this, &PeerExchange::onTimeout);
    connect(reply, &QNetworkReply::sslErrors, this, &PeerExchange::onSslErrors);
    // Qt reports requestSent only once the reply arrives, so the end of sending is read from the
    // upload's progress (or is immediate for a request without a body).
    connect(reply, &QNetworkReply::encrypted, this, [this] {
        // Checked as soon as the handshake ends, so a refused peer is dropped before the request
        // goes out.
        if (!certificateAccepted())
            return fail(PeerRequestError::Kind::untrusted);
        enterSending();
        if (!hasBody_)
            enterReceiving();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, &PeerExchange::onUploadProgress);
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        enterSending();
        enterReceiving();
    });
    // The reply's certificate is checked again before anything of it is used: a kept-alive
    // connection has no handshake of its own.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        enterReceiving();
        if (!certificateAccepted())
            fail(PeerRequestError::Kind::untrusted);
    });
    connect(reply, &QNetworkReply::finished, this, &PeerExchange::onFinished);
    // The client went away with the request still running: nothing more will come.
    connect(reply, &QObject::destroyed, this, [this] {
        // The QPointer is already null here, so result() throws without reading the reply.
        if (!failure_ && !finished_)
            failure_ = PeerRequestError::Kind::cancelled;
        onFinished();
    });
    if (cancel) {
        connect(cancel, &CancelToken::cancelled, this, [this] { fail(PeerRequestError::Kind::cancelled); });
        // A token cancelled earlier does not emit again, so its flag must be read as well.
        if (cancel->isCancelled())
            fail(PeerRequestError::Kind::cancelled);
    }
    // The abort in fail() can finish the reply inside this constructor; arming the timer then
    // would leave it running on an ended request.
    if (!finished_) {
        arm(timeouts_.connect);
        if (reply->isFinished())
            onFinished();
    }
}

PeerExchange::~PeerExchange() {
    if (reply_) {
        // Deleting the reply emits `destroyed`, which must not reach this object during its own
        // destruction.
        disconnect(reply_, nullptr, this, nullptr);
        delete reply_;
    }
}

void PeerExchange::enterSending() {
    if (phase_ != Phase::connecting)
        return;
    phase_ = Phase::sending;
    arm(timeouts_.send);
}

void PeerExchange::enterReceiving() {
    if (phase_ == Phase::receiving)
        return;
    phase_ = Phase::receiving;
    arm(timeouts_.receive);
}

bool PeerExchange::certificateAccepted() const {
    return accepts(reply_->sslConfiguration().peerCertificate());
}

void PeerExchange::fail(PeerRequestError::Kind kind) {
    if (!failure_)
        failure_ = kind;
    // Aborting finishes the reply at once; the waiter still hears of it only from the event loop.
    if (reply_ && !finished_)
        reply_->abort();
}

void PeerExchange::onTimeout() {
    // The phase in which the timer ran out names the error.
    fail(phase_ == Phase::connecting ? PeerRequestError::Kind::connectTimeout
         : phase_ == Phase::sending  ? PeerRequestError::Kind::sendTimeout
                                     : PeerRequestError::Kind::receiveTimeout);
}

void PeerExchange::onSslErrors(const QList<QSslError>& errors) {
    const QSslCertificate presented =
        errors.isEmpty() ? reply_->sslConfiguration().peerCertificate() : errors.first().certificate();
    // Self-signed certificates raise errors even when accepted, so they are ignored here, while
    // the handshake waits for this slot. A refusal needs no abort: errors left standing fail the
    // handshake, and only the reason is recorded.
    if (accepts(presented))
        reply_->ignoreSslErrors();
    else if (!failure_)
        failure_ = PeerRequestError::Kind::untrusted;
}

void PeerExchange::onUploadProgress(qint64 sent, qint64 total) {
    enterSending();
    // With 1000 bytes to send, progress at 400 restarts the send bound, and 1000 starts the
    // receive phase. The send bound thus limits a stall, not the whole upload.
    if (total > 0 && sent >= total)
        enterReceiving();
    else if (phase_ == Phase::sending && sent > 0)
        arm(timeouts_.send);
}

void PeerExchange::onFinished() {
    if (finished_)
        return;
    finished_ = true;
    timer_.stop();
    settleLater();
}

PeerReply PeerExchange::result() const {
    if (failure_ || !reply_) {
        throw PeerRequestError::of(failure_.value_or(PeerRequestError::Kind::cancelled), url_);
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status counts as a reply, so a 404 is returned, not thrown.
    if (!status.isValid()) {
        const bool certificate = reply_->error() == QNetworkReply::SslHandshakeFailedError;
        throw PeerRequestError(certificate ? PeerRequestError::Kind::untrusted
                                           : PeerRequestError::Kind::connectionFailed,
                               reply_->errorString() + QStringLiteral(": ") + url_);
    }
    PeerReply result;
    result.status = status.toInt();
    // Reading drains the reply, so a second call would return an empty body.
    result.body = reply_->readAll();
    for (const auto& pair : reply_->rawHeaderPairs())
        result.headers.append({pair.first.toLower(), pair.second});
    return result;
}
