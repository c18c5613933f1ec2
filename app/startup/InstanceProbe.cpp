/*
 * Decides whether this start should give way to a running instance, going from the cheap check to
 * the costly one. findRunningInstance takes the port from the settings and tries a plain TCP
 * connection to it. Only when that succeeds does it read the stored identity and hand both to
 * probe, which sends a POST over TLS with the certificate pinned. An identity that cannot be read
 * or a request that throws ends in false, so neither keeps the program from starting.
 */
#include "startup/InstanceProbe.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"
#include "net/identity/SecurityContext.h"
#include "net/identity/TlsIdentity.h"
#include "startup/ApplicationIdentifier.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>
#include <exception>
#include <stdexcept>

namespace {

const QString probeHost = QStringLiteral("127.0.0.1");

// Whether anything accepts connections on the port. On a usual start nothing does, and the answer
// comes at once: the start then neither reads the identity nor loads the TLS library before its
// window shows.
QCoro::Task<bool> somethingListensOn(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(probeHost), quint16(port));
    const QDeadlineTimer deadline(InstanceProbe::connectLimit);
    // The signal also fires for states on the way, such as connecting, so the loop goes on until
    // the socket is connected or has fallen back to unconnected. Each wait gets only what is left
    // of the 100 ms: if the first change comes after 30 ms, the next wait may take 70.
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (!co_await qCoro(&socket, &QAbstractSocket::stateChanged, left))
            break;
    }
    // Judged by the socket's state and not by how the loop ended, so a connection made just as the
    // time ran out still counts.
    co_return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

int InstanceProbe::portOf(const PersistenceService& persistence) {
    return SettingsNotifier::readState(persistence).port;
}

PeerClientTimeouts InstanceProbe::standardTimeouts() {
    PeerClientTimeouts timeouts;
    timeouts.connect = connectLimit;
    timeouts.send = sendLimit;
    return timeouts;
}

QCoro::Task<bool> InstanceProbe::probe(int port, StoredSecurityContext identity,
                                       PeerClientTimeouts timeouts) {
    try {
        // Loading the TLS library is our own work, not the other side's: done before the clock runs.
        if (!QSslSocket::supportsSsl())
            throw std::runtime_error("TLS is not available");
        const TlsIdentity tls = TlsIdentity::fromContext(identity);
        PeerCertificatePins pins;
        // The pin is given for the same host and port that the URL below uses; the two must stay
        // in step.
        pins.addFingerprintPin(identity.certificateHash, probeHost, port);
        PeerHttpClient client(timeouts, pins, tls.certificate, tls.privateKey);
        QUrl url = apiRouteUrl(ApiRoute::show, probeHost, port);
        QUrlQuery query;
        // handleShowRequest compares this token with the same constant and answers 403 when they
        // differ, which makes the result false.
        query.addQueryItem(QStringLiteral("token"), applicationIdentifier);
        url.setQuery(query);
        QElapsedTimer elapsed;
        elapsed.start();
        const QByteArray method("POST");
        const QList<QPair<QByteArray, QByteArray>> headers;
        const QByteArray body;
        const PeerReply reply = co_await client.send(method, url, headers, body);
        qCDebug(logInit).noquote() << QStringLiteral("Instance probe answered %1 after %2 ms")
                                          .arg(reply.status)
                                          .arg(elapsed.elapsed());
        co_return reply.isSuccess();
    } catch (const std::exception& error) {
        qCDebug(logInit).noquote() << withError(QStringLiteral("No other instance answered"),
                                                QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<bool> InstanceProbe::findRunningInstance(const PersistenceService& persistence) {
    const int port = portOf(persistence);
    if (!co_await somethingListensOn(port)) {
        qCDebug(logInit) << "No other instance listens";
        co_return false;
    }
    // Declared outside the try block because the probe at the end still needs it. An identity that
    // cannot be read counts as no other instance, since without its certificate hash there is
    // nothing to pin the answer to.
    StoredSecurityContext identity;
    try {
        identity = readStoredSecurityContext(persistence.preferences());
    } catch (const std::exception& error) {
        qCWarning(logInit).noquote() << withError(QStringLiteral("Cannot probe for another instance"),
                                                  QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return co_await probe(port, std::move(identity));
}
