#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <memory>

class HttpsServer;

// A state document the host pushed, in arrival order.
struct PushedState {
    QString sessionId;
    qint64 revision = 0;
    QJsonObject document;
};

// The controller's own HTTPS server, answering the routes through which the host reaches it: PUT
// .../controller-sessions/<id>/state, POST .../controller-sessions/<id>/candidates, and the artifact
// routes under .../controller-sessions/<id>/artifacts/<artifactId>.
// A request counts only when it proves the host of an open session (the session token as bearer, or the
// transfer lease token on the artifact routes, the id we assigned to the host in "x-webcam-pair-id",
// the host's fingerprint in "x-webcam-fingerprint" and as its TLS client certificate); anything else is
// refused 401 and noted in `problems`, as is a pushed document that breaks the wire's rules. Every
// accepted document is kept. This controller keeps none of the host's captures: it refuses every
// artifact request as a controller without room would, 422 "insufficient-storage", and notes it.
class ControllerServer : public QObject {
    Q_OBJECT
public:
    ControllerServer(QSslCertificate certificate, QSslKey key, QObject* parent = nullptr);
    ~ControllerServer() override;

    // Listens on a free port of `address`; returns it.
    quint16 listen(const QHostAddress& address = QHostAddress::LocalHost);
    // Stops answering: no more connections, open ones shut.
    void close();
    quint16 port() const { return port_; }

    // Who may call: the id this controller assigned to the host, and the host's fingerprint.
    void expectHost(QString pairIdAssignedToHost, QString hostFingerprint);
    void openSession(const QString& sessionId, const QString& token, const QString& leaseToken);

    const QList<PushedState>& pushes() const { return pushes_; }
    QList<PushedState> pushesOf(const QString& sessionId) const;
    // Candidate records the host posted for a session, in arrival order.
    QList<QJsonObject> candidatesOf(const QString& sessionId) const { return candidates_.value(sessionId); }
    const QStringList& problems() const { return problems_; }
    // The artifact requests the host made, as "<method> <artifactId>[/<what>]", in arrival order.
    const QStringList& artifactRequests() const { return artifactRequests_; }

Q_SIGNALS:
    void statePushed(const PushedState& state);
    void candidatesPosted(const QString& sessionId, const QList<QJsonObject>& candidates);

private:
    std::unique_ptr<HttpsServer> server_;
    QSslCertificate certificate_;
    QSslKey key_;
    quint16 port_ = 0;
    QString hostPairId_;
    QString hostFingerprint_;
    QHash<QString, QString> tokens_;
    QHash<QString, QString> leaseTokens_;
    QStringList artifactRequests_;
    QList<PushedState> pushes_;
    QHash<QString, QList<QJsonObject>> candidates_;
    QStringList problems_;
};
