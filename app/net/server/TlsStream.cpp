#include "net/server/TlsStream.h"

#include "net/server/ServerTlsContext.h"

#include <QPointer>
#include <cerrno>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The most plain bytes one TLS record carries.
constexpr qsizetype recordSize = 16 * 1024;

// The socket's reads and writes for OpenSSL. Writes go with MSG_NOSIGNAL: a peer that has gone must not
// end the program with SIGPIPE.
int socketWrite(BIO* bio, const char* data, int size) {
    const ssize_t sent = ::send(int(BIO_get_fd(bio, nullptr)), data, size_t(size), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (sent < 0 && BIO_sock_should_retry(int(sent)))
        BIO_set_retry_write(bio);
    return int(sent);
}

int socketRead(BIO* bio, char* data, int size) {
    const ssize_t got = ::recv(int(BIO_get_fd(bio, nullptr)), data, size_t(size), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (got == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    else if (got < 0 && BIO_sock_should_retry(int(got)))
        BIO_set_retry_read(bio);
    return int(got);
}

// OpenSSL's socket method with the reads and writes above; made once, kept for the process.
BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        const BIO_METHOD* plain = BIO_s_socket();
        BIO_METHOD* own =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "socket");
        if (own) {
            BIO_meth_set_write(own, socketWrite);
            BIO_meth_set_read(own, socketRead);
            BIO_meth_set_ctrl(own, BIO_meth_get_ctrl(plain));
            BIO_meth_set_create(own, BIO_meth_get_create(plain));
            BIO_meth_set_destroy(own, BIO_meth_get_destroy(plain));
        }
        return own;
    }();
    return method;
}

QString openSslReason() {
    const QString reason = lastOpenSslReason();
    return reason.isEmpty() ? QStringLiteral("TLS failure") : reason;
}

} // namespace

TlsStream::TlsStream(int descriptor, ssl_ctx_st* context, const QHostAddress& peer, quint16 peerPort,
                     QObject* parent)
    : QObject(parent)
    , descriptor_(descriptor)
    , readNotifier_(descriptor, QSocketNotifier::Read)
    , writeNotifier_(descriptor, QSocketNotifier::Write)
    , peerAddress_(peer)
    , peerPort_(peerPort) {
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    connect(&readNotifier_, &QSocketNotifier::activated, this, &TlsStream::onReadable);
    connect(&writeNotifier_, &QSocketNotifier::activated, this, &TlsStream::onWritable);
    ssl_ = SSL_new(context);
    BIO* socket = ssl_ && socketMethod() ? BIO_new(socketMethod()) : nullptr;
    if (!socket) {
        endLater(true, openSslReason());
        return;
    }
    BIO_set_fd(socket, descriptor, BIO_NOCLOSE);
    SSL_set_bio(ssl_, socket, socket);
    SSL_set_accept_state(ssl_);
}

TlsStream::~TlsStream() {
    closeDescriptor();
    SSL_free(ssl_);
}

void TlsStream::startServerHandshake() {
    if (state_ == State::Handshaking && !ending_)
        continueHandshake();
}

void TlsStream::continueHandshake() {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    if (result != 1) {
        switch (handleFailure(result)) {
        case Outcome::WantRead:
            setWriteEnabled(false);
            setReadEnabled(true);
            return;
        case Outcome::WantWrite:
            setReadEnabled(false);
            setWriteEnabled(true);
            return;
        case Outcome::Ended:
            return;
        }
    }
    state_ = State::Open;
    setWriteEnabled(false);
    setReadEnabled(true);
    if (X509* certificate = SSL_get0_peer_certificate(ssl_)) {
        unsigned char* der = nullptr;
        const int size = i2d_X509(certificate, &der);
        if (size > 0)
            peerCertificate_ =
                QSslCertificate(QByteArray(reinterpret_cast<const char*>(der), size), QSsl::Der);
        OPENSSL_free(der);
    }
    Q_EMIT encrypted();
}

void TlsStream::onReadable() {
    if (state_ == State::Handshaking) {
        continueHandshake();
        return;
    }
    if (state_ != State::Open || ending_ || readWantsWrite_)
        return;
    const QPointer<TlsStream> alive(this);
    drained_ = false;
    Q_EMIT readyRead();
    if (alive && state_ == State::Open && !ending_ && !drained_)
        holdInput();
}

// The reader left what arrived: it is kept here, up to the limit, so that the peer's closing or a
// failure is still heard while the reader waits. At the limit the socket is not read until the reader
// takes some.
void TlsStream::holdInput() {
    while (held_.size() - heldOffset_ < holdLimit_) {
        const qsizetype start = held_.size();
        held_.resize(start + recordSize);
        const qint64 got = readDecrypted(held_.data() + start, recordSize, Extent::OneReceive);
        held_.resize(start + got);
        if (drained_ || got == 0)
            return;
    }
    setReadEnabled(false);
}

qint64 TlsStream::read(char* data, qint64 max, Extent extent) {
    qint64 filled = 0;
    if (heldOffset_ < held_.size()) {
        filled = qMin<qint64>(max, held_.size() - heldOffset_);
        std::memcpy(data, held_.constData() + heldOffset_, size_t(filled));
        heldOffset_ += filled;
        if (heldOffset_ == held_.size()) {
            held_.clear();
            heldOffset_ = 0;
        }
        if (state_ == State::Open && !ending_ && !readWantsWrite_)
            setReadEnabled(true);
    }
    if (filled < max && state_ == State::Open && !ending_ && !readWantsWrite_)
        filled += readDecrypted(data + filled, max - filled, extent);
    return filled;
}

// Decrypts what has arrived into data. Reading one receive's worth, it stops once OpenSSL holds nothing
// more: a socket with more to read wakes the event loop again.
qint64 TlsStream::readDecrypted(char* data, qint64 max, Extent extent) {
    qint64 filled = 0;
    while (filled < max) {
        size_t got = 0;
        ERR_clear_error();
        const int result = SSL_read_ex(ssl_, data + filled, size_t(max - filled), &got);
        if (result == 1) {
            filled += qint64(got);
            if (extent == Extent::OneReceive && !SSL_has_pending(ssl_)) {
                drained_ = true;
                break;
            }
            continue;
        }
        switch (handleFailure(result)) {
        case Outcome::WantRead:
            drained_ = true;
            break;
        case Outcome::WantWrite:
            readWantsWrite_ = true;
            setReadEnabled(false);
            setWriteEnabled(true);
            break;
        case Outcome::Ended:
            break;
        }
        break;
    }
    return filled;
}

void TlsStream::discardInput() {
    held_.clear();
    heldOffset_ = 0;
    char scratch[recordSize];
    while (state_ == State::Open && !ending_ && !readWantsWrite_) {
        drained_ = false;
        if (readDecrypted(scratch, sizeof scratch, Extent::AllArrived) == 0 || drained_)
            break;
    }
    if (state_ == State::Open && !ending_ && !readWantsWrite_)
        setReadEnabled(true);
}

void TlsStream::write(QByteArrayView data) {
    if (state_ != State::Open || ending_ || data.isEmpty())
        return;
    // Behind bytes still waiting, these wait too; otherwise they go at once.
    const qsizetype taken = bytesToWrite() == 0 ? send(data.data(), data.size()) : 0;
    if (taken < data.size() && !ending_) {
        out_.append(data.data() + taken, data.size() - taken);
        setWriteEnabled(true);
    }
}

// Hands plain bytes to OpenSSL until it has taken them all or the socket is full; returns how many it
// took. What it could not finish is offered again from the same byte on.
qsizetype TlsStream::send(const char* data, qsizetype size) {
    qsizetype taken = 0;
    while (taken < size && !ending_) {
        size_t written = 0;
        ERR_clear_error();
        const int result = SSL_write_ex(ssl_, data + taken, size_t(size - taken), &written);
        if (result == 1) {
            taken += qsizetype(written);
            continue;
        }
        // Renegotiation is off, so a write never waits for a read.
        if (handleFailure(result) == Outcome::WantRead)
            endLater(true, QStringLiteral("TLS write waits for a read"));
        break;
    }
    return taken;
}

void TlsStream::onWritable() {
    if (state_ == State::Handshaking) {
        continueHandshake();
        return;
    }
    const bool readWaited = std::exchange(readWantsWrite_, false);
    const qint64 before = bytesToWrite();
    if (before > 0) {
        outOffset_ += send(out_.constData() + outOffset_, before);
        if (bytesToWrite() == 0) {
            out_.clear();
            outOffset_ = 0;
        }
    }
    if (bytesToWrite() == 0 || ending_)
        setWriteEnabled(false);
    const QPointer<TlsStream> alive(this);
    if (bytesToWrite() < before)
        Q_EMIT bytesWritten();
    if (!alive || ending_)
        return;
    if (state_ == State::Closing && bytesToWrite() == 0) {
        finishClose();
        return;
    }
    if (readWaited && state_ == State::Open) {
        setReadEnabled(true);
        onReadable();
    }
}

void TlsStream::disconnectFromHost() {
    if (state_ == State::Handshaking) {
        abort();
        return;
    }
    if (state_ != State::Open)
        return;
    state_ = State::Closing;
    setReadEnabled(false);
    if (bytesToWrite() == 0 && !ending_)
        finishClose();
}

void TlsStream::finishClose() {
    // The close notice goes out if the socket takes it; the peer's answer is not awaited.
    ERR_clear_error();
    SSL_shutdown(ssl_);
    closeDescriptor();
    state_ = State::Closed;
    Q_EMIT disconnected();
}

void TlsStream::abort() {
    if (state_ == State::Closed)
        return;
    closeDescriptor();
    state_ = State::Closed;
    held_.clear();
    heldOffset_ = 0;
    out_.clear();
    outOffset_ = 0;
    Q_EMIT disconnected();
}

// What an OpenSSL call that did not succeed means: wait for the socket, or the stream has ended (told on
// the next turn of the event loop, after the caller is done with the bytes it has).
TlsStream::Outcome TlsStream::handleFailure(int result) {
    const int systemError = errno;
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return Outcome::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Outcome::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        endLater(false, QStringLiteral("The remote host closed the connection"));
        return Outcome::Ended;
    case SSL_ERROR_SYSCALL:
        if (systemError == 0 || systemError == ECONNRESET || systemError == EPIPE)
            endLater(false, QStringLiteral("The remote host closed the connection"));
        else
            endLater(true, QString::fromLocal8Bit(std::strerror(systemError)));
        return Outcome::Ended;
    default:
        endLater(true, openSslReason());
        return Outcome::Ended;
    }
}

void TlsStream::endLater(bool failed, const QString& reason) {
    if (ending_)
        return;
    ending_ = true;
    endFailed_ = failed;
    errorString_ = reason;
    setReadEnabled(false);
    setWriteEnabled(false);
    QMetaObject::invokeMethod(this, &TlsStream::end, Qt::QueuedConnection);
}

void TlsStream::end() {
    if (state_ == State::Closed)
        return;
    closeDescriptor();
    state_ = State::Closed;
    const QPointer<TlsStream> alive(this);
    if (endFailed_)
        Q_EMIT errorOccurred();
    if (alive)
        Q_EMIT disconnected();
}

void TlsStream::closeDescriptor() {
    readNotifier_.setEnabled(false);
    writeNotifier_.setEnabled(false);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

void TlsStream::setReadEnabled(bool enabled) {
    if (descriptor_ >= 0)
        readNotifier_.setEnabled(enabled);
}

void TlsStream::setWriteEnabled(bool enabled) {
    if (descriptor_ >= 0)
        writeNotifier_.setEnabled(enabled);
}
