#pragma once

#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>
#include <optional>

// A reply of the host as the controller reads it: the status, the raw body and, when the body is a
// JSON object, that object.
struct HostReply {
    int status = 0;
    QByteArray body;
    QJsonObject json;

    QString code() const { return json.value(u"code").toString(); }
};

// HTTPS to the host's routes as a paired controller calls them: our certificate offered, the host's
// fingerprint pinned once known, and the two proof headers ("x-webcam-pair-id" with the id the host
// assigned to us, "x-webcam-fingerprint" with ours) on every request after pairing, with the session
// token as bearer where one is given.
class HostApiClient {
public:
    HostApiClient(QSslCertificate certificate, QSslKey key, QString ownFingerprint, QString hostIp,
                  int hostPort);

    // Only the host's certificate is accepted from now on.
    void pinHost(QString hostFingerprint);
    // From pairing on, the proof headers carry the id the host assigned to us.
    void setPairIdAtHost(QString pairIdAtHost) { pairIdAtHost_ = std::move(pairIdAtHost); }
    const QString& hostFingerprint() const { return hostFingerprint_; }
    const QString& pairIdAtHost() const { return pairIdAtHost_; }

    // One request to a path of the host; a transport failure throws PeerRequestError.
    QCoro::Task<HostReply> send(QByteArray method, QString path, QByteArray body = {},
                                std::optional<QString> token = std::nullopt);

    const QString& hostIp() const { return hostIp_; }
    int hostPort() const { return hostPort_; }

private:
    PeerCertificatePins pins_;
    PeerHttpClient client_;
    QString ownFingerprint_;
    QString hostIp_;
    int hostPort_;
    QString pairIdAtHost_;
    QString hostFingerprint_;
    std::shared_ptr<void> pinHold_;
};
