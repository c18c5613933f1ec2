/*
 * Plays a controller device against a real host program. The constructor makes one identity and
 * gives it to both the HTTPS server and the client, so the host meets the same certificate in
 * either direction. pairWith then pins the host, exchanges pair ids and stores one id in each of
 * the two; preflight and new sessions work through that same client and server.
 */
#include "e2e/controller/TestController.h"

#include "e2e/controller/ProgramInstance.h"
#include "net/identity/CertificateFactory.h"
#include "net/identity/TlsIdentity.h"
#include "net/pairing/PairDto.h"
#include "net/pairing/PairId.h"

TestController::TestController(const QString& hostIp, int hostPort, QString alias)
    : alias_(std::move(alias)) {
    const StoredSecurityContext context = CertificateFactory::createSecurityContext();
    const TlsIdentity identity = TlsIdentity::fromContext(context);
    fingerprint_ = context.certificateHash;
    server_ = std::make_unique<ControllerServer>(identity.certificate, identity.privateKey);
    // Listening comes before any pairing, since pairWith announces the server's port to the host.
    server_->listen(QHostAddress(hostIp));
    client_ = std::make_unique<HostApiClient>(identity.certificate, identity.privateKey, fingerprint_, hostIp,
                                              hostPort);
}

QCoro::Task<int> TestController::pairWith(ProgramInstance& host) {
    const HostReply info = co_await client_->send("GET", QStringLiteral("/korvel/zentar/info"));
    const QString hostFingerprint = info.json.value(u"fingerprint").toString();
    if (info.status != 200 || hostFingerprint.isEmpty())
        co_return info.status;
    client_->pinHost(hostFingerprint);

    const QString idForHost = newPairId();
    RegisterDto self;
    self.alias = alias_;
    self.deviceModel = QStringLiteral("Linux");
    self.deviceType = DeviceType::windows;
    self.fingerprint = fingerprint_;
    self.port = server_->port();
    self.version = protocolVersion;
    // The request waits for the host's user; the approval runs meanwhile.
    QCoro::Task<HostReply> request =
        client_->send("POST", QStringLiteral("/korvel/zentar/pair"), PairDto{self, idForHost}.toJson());
    // Must run before the reply is awaited: the host answers only once its user has decided.
    // Whether that worked is read from the reply's status.
    co_await host.approvePairing();
    const HostReply reply = co_await std::move(request);
    if (reply.status != 200)
        co_return reply.status;
    const PairDto answer = PairDto::fromJson(reply.json);
    // The host must name the same fingerprint in its pair answer as in its info, letter case
    // aside. The -1 cannot be confused with an HTTP status.
    if (answer.info.fingerprint.toLower() != hostFingerprint.toLower())
        co_return -1;
    // The ids run in opposite directions: the client keeps the one the host assigned, and the
    // server expects the one made here.
    client_->setPairIdAtHost(answer.pairId);
    server_->expectHost(idForHost, hostFingerprint);
    co_return reply.status;
}

QCoro::Task<HostReply> TestController::preflight() {
    return client_->send("GET", QStringLiteral("/korvel/zentar/webcam/preflight"));
}

std::unique_ptr<ControllerSession> TestController::newSession(PreviewWish preview, QVideoSink* sink) {
    return std::make_unique<ControllerSession>(*client_, *server_, std::move(preview), sink);
}
