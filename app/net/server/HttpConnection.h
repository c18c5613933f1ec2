#pragma once

#include "net/http/HttpRequest.h"
#include "net/http/HttpRequestParser.h"
#include "net/http/Router.h"
#include "net/server/ServerLimits.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

// One client connection of the HTTPS server: reads its requests (HttpRequestParser), hands each to its
// route's handler with a streamed body, writes the reply and keeps the connection for the next
// request when both sides allow it. Requests on one connection are served one after another. A
// request is handed over and the next one parsed in the same turn of the event loop as far as the
// handlers allow, without posting events to itself: each posted event costs the loop a wake-up.
class TlsStream;

class HttpConnection : public QObject, private HttpRequestParser::Listener {
    Q_OBJECT
public:
    HttpConnection(TlsStream* stream, std::shared_ptr<const Router> router, const ServerLimits& limits,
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
    void parse();
    bool canRead() const;
    void startRequest();
    QCoro::Task<> serve(std::shared_ptr<HttpRequest> request, HttpHandler handler);
    void sendResponse(const HttpResponse& response);
    void refuse(int status, const QByteArray& text);
    void onBodyDrained();
    void onBytesWritten();
    void onDisconnected();
    void onStreamFailed();
    bool waitingForBody() const;
    void updateBodyWait(qint64 now);
    qint64 bodyWaited(qint64 now) const;
    qint64 deadline(qint64 now) const;
    void armTimer();
    void scheduleTimeout(qint64 now, qint64 in);
    void onTimeout();

    TlsStream* stream_;
    std::shared_ptr<const Router> router_;
    ServerLimits limits_;
    HttpRequestParser parser_;
    // The peer as the handshake left it, the same for every request of the connection.
    QHostAddress peerAddress_;
    quint16 peerPort_ = 0;
    QSslCertificate peerCertificate_;
    QByteArray pending_;
    // The reply being written.
    QByteArray out_;
    qsizetype pendingOffset_ = 0;
    Phase phase_ = Phase::Idle;
    bool processing_ = false;
    // Something asked for processing while it ran: it runs once more before it returns.
    bool processAgain_ = false;
    // The request parsed last, to be handed to its handler once the parsing has stopped; a request
    // that matches no route has no handler.
    std::shared_ptr<HttpRequest> parsed_;
    std::optional<HttpHandler> parsedHandler_;
    bool messageDone_ = false;
    bool keepAlive_ = true;
    bool continueSent_ = false;
    // Closing after a reply that left a request body unread: draining for a moment before the close.
    bool lingering_ = false;
    std::shared_ptr<RequestBody> body_;
    // The client of the request being handled, until its reply is written.
    std::shared_ptr<ClientPresence> client_;
    QTimer timer_;
    // The connection's one clock; the moments below are its milliseconds. Read once whenever the
    // deadline moves, which it does several times per request.
    QElapsedTimer clock_;
    qint64 headStart_ = 0;
    // Since the connection last had nothing to do: the idle limit counts from here, whatever the
    // client trickles in meanwhile.
    qint64 idleSince_ = 0;
    // The time this request's body kept the handler waiting for the client, so far, and since when
    // it waits now (-1: it does not).
    qint64 bodyWaited_ = 0;
    qint64 bodyWaitSince_ = -1;
    // The deadline in milliseconds from the last progress, and when the timer fires.
    qint64 limit_ = -1;
    qint64 progressAt_ = 0;
    qint64 timerDueAt_ = 0;
};
