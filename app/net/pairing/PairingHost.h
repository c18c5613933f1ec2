#pragma once

#include "net/discovery/RegisterDto.h"
#include "net/http/HttpRequest.h"
#include "net/http/HttpResponse.h"
#include "net/http/ServerStart.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingRequest.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The host's side of pairing: checks an incoming request, keeps it pending (one at a time) while the
// page asks this computer's user, and answers the requester with our own pairing message or a
// refusal. The page stores the device on approval and answers the request it shows (a request takes
// only its first answer); this side stores nothing.
class PairingHost {
public:
    static constexpr std::chrono::seconds approvalLimit{300};
    // The wait for the user's answer: approvalLimit, or the shorter one (in milliseconds) that tests of
    // the whole program give in VISTARO_TEST_PAIRING_LIMIT_MS to see an expiry without waiting five
    // minutes. The variable can never keep a request open longer.
    static std::chrono::milliseconds approvalLimitFromEnvironment();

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
    };

    explicit PairingHost(Dependencies deps);
    ~PairingHost();

    // The handler of POST pair, after its rate limit.
    QCoro::Task<HttpResponse> handlePairRequest(HttpRequest& request);
    // The request waiting for an answer, if any.
    std::shared_ptr<PairingRequest> pendingRequest() const { return pending_; }

private:
    FavoriteDevice pendingDeviceFor(const RegisterDto& info, const QString& pairId, const QString& remoteIp,
                                    int ownPort) const;

    Dependencies deps_;
    std::shared_ptr<PairingRequest> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
