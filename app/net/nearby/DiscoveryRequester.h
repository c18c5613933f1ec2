#pragma once

#include "net/discovery/Device.h"
#include "net/discovery/RegisterDto.h"
#include "net/nearby/DeviceRequests.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class PeerCertificatePins;
class PeerHttpClient;

// Sends the two discovery requests to a peer: the info probe (GET info) and the hello (POST hello with
// our own description). Both check the peer's fingerprint twice, against the one expected and against
// the certificate it presented, and give nothing rather than an error for every failure.
class DiscoveryRequester : public DeviceRequests {
public:
    struct Dependencies {
        PeerHttpClient* probeClient = nullptr;
        PeerCertificatePins* pins = nullptr;
        // This device's description, built anew for every use (the running server's alias and port).
        std::function<RegisterDto()> ownRegisterDto;
        // The running server's port, none when no server runs.
        std::function<std::optional<int>()> serverPort = [] { return std::nullopt; };
        std::function<void(const QString&)> addLog = [](const QString&) {};
    };

    explicit DiscoveryRequester(Dependencies deps);

    QCoro::Task<std::optional<Device>> fetchDeviceInfo(bool announce, QString ip, int port,
                                                       std::optional<QString> fingerprint) override;
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> fingerprint, QString ip,
                                                 int port) override;

    // False (and logged) when the certificate last presented at ip:port has another fingerprint.
    bool checkSeenFingerprint(const QString& ip, int port, const QString& fingerprint);

private:
    // The device described by a reply, or nothing (logged) when its fingerprint is not the one expected
    // or not the certificate's. Throws for a reply that is not a valid description.
    std::optional<Device> deviceFromReply(const QByteArray& body, const QString& ip, int port,
                                          const std::optional<QString>& fingerprint);

    Dependencies deps_;
};
