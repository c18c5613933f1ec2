#pragma once

#include "net/client/PeerHttpClient.h"
#include "net/client/PeerRequestError.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class CancelToken;
class QNetworkReply;

// One request to a peer while it runs: checks the peer's certificate against the pins, bounds the
// connect, send and receive phases with its own timer, and stops on cancel. Everything that can fire
// (the timer, the reply's and the token's signals) is owned by or bound to this object, and `settled`
// is only ever emitted from the event loop, never from inside the reply's own signals: whoever waits
// for it may then destroy the reply, the client or this object without anything still running in them.
// The reply may die first (its client destroyed mid-flight): the exchange then settles as cancelled.
class PeerExchange : public QObject {
    Q_OBJECT
public:
    PeerExchange(QNetworkReply* reply, const PeerClientTimeouts& timeouts, PeerCertificatePins& pins,
                 bool hasBody, CancelToken* cancel);
    ~PeerExchange() override;

    bool isSettled() const { return settled_; }
    // The reply once settled; throws PeerRequestError when none came.
    PeerReply result() const;

Q_SIGNALS:
    // Once, from the event loop.
    void settled();

private:
    enum class Phase { connecting, sending, receiving };

    void arm(const std::optional<std::chrono::milliseconds>& bound);
    void enterSending();
    void enterReceiving();
    bool certificateAccepted() const;
    void fail(PeerRequestError::Kind kind);
    void onTimeout();
    void onSslErrors(const QList<QSslError>& errors);
    void onUploadProgress(qint64 sent, qint64 total);
    void onFinished();

    QPointer<QNetworkReply> reply_;
    const PeerClientTimeouts timeouts_;
    PeerCertificatePins& pins_;
    const QString host_;
    const int port_;
    const QString url_;
    const bool hasBody_;
    Phase phase_ = Phase::connecting;
    std::optional<PeerRequestError::Kind> failure_;
    bool finished_ = false;
    bool settled_ = false;
    QTimer timer_;
};
