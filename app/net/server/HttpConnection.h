#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/HttpRequestParser.h"
#include "net/http/Router.h"
#include "net/server/ServerLimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <memory>

// One client connection of the HTTPS server: reads its requests (HttpRequestParser), hands each to its
// route's handler with a streamed body, writes the reply and keeps the connection for the next
// request when both sides allow it. Requests on one connection are served one after another.
class HttpConnection : public QObject, private HttpRequestParser::Listener {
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

    void requestBegan() override;
    void bodyArrived(const char* data, qsizetype size) override;
    void requestEnded() override;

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
    HttpRequestParser parser_;
    QByteArray pending_;
    qsizetype pendingOffset_ = 0;
    Phase phase_ = Phase::Idle;
    bool processing_ = false;
    bool messageDone_ = false;
    bool keepAlive_ = true;
    bool continueSent_ = false;
    // Closing after a reply that left a request body unread: draining for a moment before the close.
    bool lingering_ = false;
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
