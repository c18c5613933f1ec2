#pragma once

#include "net/client/PeerExchangeBase.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerRequestError.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <http_parser.h>
#include <optional>

class CancelToken;

// One request whose body streams from a file-sized device, on a connection of its own that this
// thread drives: the body goes out in large pieces straight from the device into the TLS socket, with
// a bounded amount waiting in the socket, so a gigabyte upload costs a few thousand writes and no
// hand-over between threads. Checks the peer's certificate against the pins, bounds the connect,
// send and receive phases like PeerExchange, and stops on cancel. A reply that comes before the body
// has gone (a refusal) ends the sending and is the result.
class PeerStreamExchange : public PeerExchangeBase {
    Q_OBJECT
public:
    // Body bytes read from the device per write.
    static constexpr qint64 pieceBytes = 128 * 1024;
    // Plain and encrypted bytes waiting in the socket at which reading from the device pauses.
    static constexpr qint64 unsentHighWater = 512 * 1024;
    // The most reply body that is kept; a peer that sends more is cut off.
    static constexpr qint64 maxReplyBodyBytes = 4 << 20;

    PeerStreamExchange(QByteArray method, const QUrl& url,
                       const QList<QPair<QByteArray, QByteArray>>& headers, QIODevice* body,
                       const QSslConfiguration& tls, const PeerClientTimeouts& timeouts,
                       PeerCertificatePins& pins, CancelToken* cancel,
                       std::function<void(qint64 sent, qint64 total)> progress);
    ~PeerStreamExchange() override;

    // The reply once settled; throws PeerRequestError when none came.
    PeerReply result() const;
    // Ends the request as cancelled (its client is going away).
    void cancel();

private:
    enum class Phase { connecting, sending, receiving, done };

    static int onStatus(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);
    static const http_parser_settings& parserSettings();

    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);
    void sendMore();
    void sendMoreLater();
    void onReadyRead();
    void onDisconnected();
    void onTimeout();
    void enterReceiving();
    void fail(PeerRequestError::Kind kind, const QString& why = {});
    void finish();

    QSslSocket socket_;
    const PeerClientTimeouts timeouts_;
    const QString url_;
    QByteArray head_;
    QIODevice* body_;
    qint64 total_ = 0;
    qint64 sent_ = 0;
    std::function<void(qint64, qint64)> progress_;
    Phase phase_ = Phase::connecting;
    std::optional<PeerRequestError::Kind> failure_;
    QString failureText_;
    http_parser parser_;
    PeerReply reply_;
    bool inHeaderValue_ = false;
    bool replyComplete_ = false;
    bool finished_ = false;
    bool sendMoreQueued_ = false;
};
