#pragma once

#include "net/client/PeerExchangeBase.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerRequestError.h"

#include <QPointer>
#include <optional>

class CancelToken;
class QNetworkReply;

// One request to a peer through Qt's network access while it runs: checks the peer's certificate
// against the pins, bounds the connect, send and receive phases, and stops on cancel. Everything that
// can fire (the timer, the reply's and the token's signals) is owned by or bound to this object. The
// reply may die first (its client destroyed mid-flight): the exchange then settles as cancelled.
class PeerExchange : public PeerExchangeBase {
    Q_OBJECT
public:
    PeerExchange(QNetworkReply* reply, const PeerClientTimeouts& timeouts, PeerCertificatePins& pins,
                 bool hasBody, CancelToken* cancel);
    ~PeerExchange() override;

    // The reply once settled; throws PeerRequestError when none came.
    PeerReply result() const;

private:
    enum class Phase { connecting, sending, receiving };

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
    const QString url_;
    const bool hasBody_;
    Phase phase_ = Phase::connecting;
    std::optional<PeerRequestError::Kind> failure_;
    bool finished_ = false;
};
