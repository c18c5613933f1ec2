#pragma once

#include "e2e/controller/ControllerServer.h"
#include "e2e/controller/ControllerSession.h"
#include "e2e/controller/HostApiClient.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class ProgramInstance;

// A controller of its own: a fresh identity (certificate and fingerprint), its HTTPS server
// listening on the host's address (a host on this machine sees our requests come from there and
// calls back that address), and a client of one host. Pairs with the real program as any device does:
// the pair request goes out, the host's user (its automation channel) approves, and each side keeps
// the id the other assigned.
class TestController {
public:
    TestController(const QString& hostIp, int hostPort, QString alias = QStringLiteral("Test Controller"));

    // Learns the host's fingerprint (GET info), sends the pair request and has the host approve it.
    // Returns the pair route's reply status (200 when paired).
    QCoro::Task<int> pairWith(ProgramInstance& host);

    // GET preflight with the paired device's proof.
    QCoro::Task<HostReply> preflight();

    std::unique_ptr<ControllerSession> newSession(PreviewWish preview = {}, QVideoSink* sink = nullptr);

    const QString& fingerprint() const { return fingerprint_; }
    ControllerServer& server() { return *server_; }
    HostApiClient& host() { return *client_; }

private:
    QString alias_;
    QString fingerprint_;
    std::unique_ptr<ControllerServer> server_;
    std::unique_ptr<HostApiClient> client_;
};
