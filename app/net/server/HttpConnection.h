#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/Router.h"
#include "net/server/ServerLimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <http_parser.h>
#include <memory>

// One client connection of the HTTPS server: parses requests with http-parser, hands each to its
// route's handler with a streamed body, writes the reply and keeps the connection for the next
// request when both sides allow it. Requests on one connection are served one after another.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QSslSocket* socket, std::shared_ptr<const Router> router, const ServerLimits& limits,
                   QObject* parent);
    ~HttpConnection() override;

    // Shuts the connection at once; a handler still running gets a failed body and its reply is dropped.
    void abort();

    // Reply bytes written but not yet taken by the client, encrypted or not.
    qint64 unsentBytes() const;

private:
    enum class Phase { Idle, Head, Handling, Closing };

    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);
    static const http_parser_settings& parserSettings();

    bool countHeadBytes(size_t length);
    void process();
    bool canRead() const;
    void startRequest();
    QCoro::Task<> serve(std::shared_ptr<HttpRequest> request, HttpHandler handler);
    void sendResponse(const HttpResponse& response);
    void refuse(int status, const QByteArray& text);
    void onBodyDrained();
    void onBytesWritten();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    bool waitingForBody() const;
    void updateBodyWait();
    qint64 bodyWaited() const;
    qint64 deadline() const;
    void armTimer();
    void onTimeout();

    QSslSocket* socket_;
    std::shared_ptr<const Router> router_;
    ServerLimits limits_;
    http_parser parser_;
    QByteArray pending_;
    qsizetype pendingOffset_ = 0;
    Phase phase_ = Phase::Idle;
    bool processing_ = false;
    bool headDone_ = false;
    bool messageDone_ = false;
    bool headTooLarge_ = false;
    bool keepAlive_ = true;
    bool continueSent_ = false;
    // Closing after a reply that left a request body unread: draining for a moment before the close.
    bool lingering_ = false;
    qsizetype headBytes_ = 0;
    QByteArray url_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    bool inValue_ = false;
    std::shared_ptr<RequestBody> body_;
    // The client of the request being handled, until its reply is written.
    std::shared_ptr<ClientPresence> client_;
    QTimer timer_;
    QElapsedTimer headClock_;
    // Since the connection last had nothing to do: the idle limit counts from here, whatever the
    // client trickles in meanwhile.
    QElapsedTimer idleClock_;
    // The time this request's body kept the handler waiting for the client, so far.
    qint64 bodyWaited_ = 0;
    QElapsedTimer bodyWaitClock_;
    QElapsedTimer progress_;
    qint64 limit_ = -1;
};
