#pragma once

#include "net/client/PeerReply.h"
#include "net/client/PeerRequestError.h"
#include "net/discovery/Device.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingOutcome.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class PairingScreen;
class PeerCertificatePins;
class PeerHttpClient;

// The requester's side of pairing: sends our pairing message to a device, pinned to the fingerprint
// it announced, waits (without a time limit) for its user's answer and stores the device on approval.
class PairingRequester {
public:
    struct Dependencies {
        FavoriteDevicesNotifier* favorites = nullptr;
        // This installation as a device: the running server's alias and port (else "-" and -1).
        std::function<Device()> thisDevice;
        PeerHttpClient* client = nullptr;
        PeerCertificatePins* pins = nullptr;
        // Re-requests a device, dropping it from the nearby list when it does not answer.
        std::function<QCoro::Task<bool>(Device)> probeDevice;
        std::function<void(const QString&)> addLog = [](const QString&) {};
        PairingScreen* screen = nullptr;
        std::function<QString()> newPairId;
    };

    explicit PairingRequester(Dependencies deps);
    ~PairingRequester();

    // Pairs with a nearby device; with `confirm`, the user is asked first while a screen is shown.
    QCoro::Task<PairingOutcome> pairWithDevice(Device device, bool confirm = true);

private:
    // What the pairing request brought back: the peer's reply, or why none came.
    struct PairingExchange {
        std::optional<PeerReply> reply;
        std::optional<PeerRequestError::Kind> transportFailure;
        QString failureText;
    };

    FavoriteDevice pendingDeviceFor(const Device& device) const;
    PairingOutcome report(PairingOutcome outcome) const;
    // Sends our pairing message, pinned to the device's fingerprint, and waits for the answer.
    QCoro::Task<PairingExchange> sendPairRequest(Device device, FavoriteDevice pending);
    // A refusal or no answer: what the user reads. A device that could not be reached is probed, so that
    // an offline one leaves the nearby list and is said to be offline.
    QCoro::Task<PairingOutcome> refusalOutcome(Device device, QString name, PairingExchange exchange);
    // The device approved: its answer checked and the device stored.
    PairingOutcome storePairing(const Device& device, const FavoriteDevice& pending, const PeerReply& reply);

    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
