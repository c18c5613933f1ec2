#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QString>

struct ssl_st;
struct ssl_ctx_st;

// The server side of one TLS connection, on OpenSSL and the non-blocking socket directly. A request
// and its reply cost one read and one write of the socket: no buffer is filled behind the reader's
// back, no event is posted and no notifier switched while the socket keeps up. What the reader does
// not take when told is held here, up to setReadBufferSize, so that the peer's closing is still heard
// while the reader waits. Every end of the stream (the peer closing, a reset, a failure, abort) is
// told by disconnected; a failure is told by errorOccurred first.
class TlsStream : public QObject {
    Q_OBJECT
public:
    // Takes over the connected, non-blocking descriptor and closes it however the stream ends.
    TlsStream(int descriptor, ssl_ctx_st* context, const QHostAddress& peer, quint16 peerPort,
              QObject* parent = nullptr);
    ~TlsStream() override;

    void startServerHandshake();

    bool isOpen() const { return state_ != State::Closed; }
    QHostAddress peerAddress() const { return peerAddress_; }
    quint16 peerPort() const { return peerPort_; }
    // The client's certificate as the handshake left it; null when the client sent none.
    QSslCertificate peerCertificate() const { return peerCertificate_; }
    QString errorString() const { return errorString_; }

    // Plain bytes held here at most while the reader does not take them.
    void setReadBufferSize(qsizetype size) { holdLimit_ = size; }
    // How far a read goes: what the socket's next receive brings (a request head: the read costs one
    // receive), or on until the socket has nothing more (a body: it fills the buffer).
    enum class Extent { OneReceive, AllArrived };
    // Up to max plain bytes that have arrived; 0 when none waits.
    qint64 read(char* data, qint64 max, Extent extent);
    // Drops whatever has arrived.
    void discardInput();

    // Encrypts and sends at once as far as the socket takes it; the rest is sent as it drains.
    void write(QByteArrayView data);
    // Plain bytes written and not yet handed to the socket.
    qint64 bytesToWrite() const { return out_.size() - outOffset_; }

    // Ends the stream once what was written has been sent, with TLS's close notice.
    void disconnectFromHost();
    // Ends the stream at once.
    void abort();

Q_SIGNALS:
    void encrypted();
    void readyRead();
    // Some of the bytes waiting to be sent went out.
    void bytesWritten();
    void errorOccurred();
    void disconnected();

private:
    enum class State { Handshaking, Open, Closing, Closed };
    enum class Outcome { WantRead, WantWrite, Ended };

    void onReadable();
    void onWritable();
    void continueHandshake();
    qint64 readDecrypted(char* data, qint64 max, Extent extent);
    void holdInput();
    Outcome handleFailure(int result);
    qsizetype send(const char* data, qsizetype size);
    void finishClose();
    void endLater(bool failed, const QString& reason);
    void end();
    void closeDescriptor();
    void setReadEnabled(bool enabled);
    void setWriteEnabled(bool enabled);

    int descriptor_;
    ssl_st* ssl_ = nullptr;
    QSocketNotifier readNotifier_;
    QSocketNotifier writeNotifier_;
    QHostAddress peerAddress_;
    quint16 peerPort_;
    QSslCertificate peerCertificate_;
    QString errorString_;
    State state_ = State::Handshaking;
    // Plain bytes read from the socket that the reader left, from heldOffset_ on.
    QByteArray held_;
    qsizetype heldOffset_ = 0;
    qsizetype holdLimit_ = 64 * 1024;
    // Set by a read that took everything that had arrived: the reader left nothing to hold.
    bool drained_ = false;
    // OpenSSL needs the socket writable before it can read on (a key update being answered).
    bool readWantsWrite_ = false;
    // Plain bytes not yet taken by OpenSSL, from outOffset_ on; a write that OpenSSL could not finish
    // is retried with the same bytes at their head.
    QByteArray out_;
    qsizetype outOffset_ = 0;
    bool ending_ = false;
    bool endFailed_ = false;
};
