#pragma once

#include "net/discovery/RegisterDto.h"
#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"
#include "net/http/ServerStart.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingRequest.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The host's side of pairing: checks an incoming request, keeps it pending (one at a time) while the
// page asks this computer's user, and answers the requester with our own pairing message or a
// refusal. The page stores the device on approval and answers the request it shows (a request takes
// only its first answer); this side stores nothing.
//
// A request ends at once when its requester hangs up. An address whose request ended without
// approval (declined, expired or hung up) waits a short cooldown before it may ask again, so that no
// single peer can hold the one slot for good by asking over and over.
class PairingHost {
public:
    static constexpr std::chrono::seconds approvalLimit{300};
    static constexpr std::chrono::seconds refusalCooldown{30};
    // Addresses remembered for their cooldown at most; beyond it the one closest to its end goes.
    static constexpr qsizetype cooldownEntries = 256;
    // The wait for the user's answer and the cooldown after a refusal: approvalLimit and refusalCooldown,
    // or the shorter times (in milliseconds) that tests of the whole program give in
    // VISTARO_TEST_PAIRING_LIMIT_MS and VISTARO_TEST_PAIRING_COOLDOWN_MS to see an expiry without waiting
    // minutes. The variables can never keep a request open or an address waiting longer.
    static std::chrono::milliseconds approvalLimitFromEnvironment();
    static std::chrono::milliseconds refusalCooldownFromEnvironment();

    struct Dependencies {
        FavoriteDevicesNotifier* favorites = nullptr;
        // Whether the nearby-device list answers discovery.
        std::function<bool()> discoverable = [] { return true; };
        // The setting that refuses devices not paired before.
        std::function<bool()> blockUnpaired = [] { return false; };
        // The running server's alias, our fingerprint and its port.
        std::function<ServerStart()> serverStart;
        QString deviceModel;
        // Mirrors the pending requester's fingerprint into the server state (nothing clears it).
        std::function<void(std::optional<QString>)> setPairFingerprint = [](std::optional<QString>) {};
        // Opens the request page; called on the turn of the event loop after the request passed.
        std::function<void(std::shared_ptr<PairingRequest>)> openRequestPage =
            [](std::shared_ptr<PairingRequest>) {};
        std::function<QString()> newPairId;
        std::chrono::milliseconds limit = approvalLimit;
        std::chrono::milliseconds cooldown = refusalCooldown;
    };

    explicit PairingHost(Dependencies deps);
    ~PairingHost();

    // The handler of POST pair, after its rate limit.
    QCoro::Task<HttpResponse> handlePairRequest(HttpRequest& request);
    // The request waiting for an answer, if any.
    std::shared_ptr<PairingRequest> pendingRequest() const { return pending_; }

private:
    FavoriteDevice pendingDeviceFor(const RegisterDto& info, const QString& fingerprint,
                                    const QString& pairId, const QString& remoteIp, int ownPort) const;
    // Keeps the request pending while the page asks the user, until its first answer, its expiry or its
    // requester hanging up; whether it was approved. An address not approved waits its cooldown.
    QCoro::Task<bool> awaitAnswer(std::shared_ptr<PairingRequest> pairing,
                                  std::shared_ptr<ClientPresence> client, QString remote);
    bool coolingDown(const QString& address);
    void startCooldown(const QString& address);

    Dependencies deps_;
    std::shared_ptr<PairingRequest> pending_;
    // Addresses whose last request ended without approval, with the end of their cooldown.
    QHash<QString, QDeadlineTimer> cooldowns_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
