#pragma once

#include "net/client/PeerHttpClient.h"
#include "net/identity/StoredSecurityContext.h"

#include <QCoro/QCoroTask>
#include <chrono>

class PersistenceService;

// Asks whether another instance of this installation already runs, by calling its show route on
// 127.0.0.1. Only our own certificate is accepted from the other side (the running instance serves
// with the same identity), so a foreign program that happens to listen on the port cannot make this
// start give way. A success status means the other instance now shows its window.
class InstanceProbe {
public:
    static constexpr std::chrono::milliseconds connectLimit{100};
    static constexpr std::chrono::milliseconds sendLimit{100};

    // Connecting and sending each within their limit; no limit on the wait for the answer.
    static PeerClientTimeouts standardTimeouts();

    // The port the running instance serves on: the setting "port" (41291 when absent or not a port).
    static int portOf(const PersistenceService& persistence);

    // True only when the instance on the port answered with a success status; every failure
    // (refused, time-out, another certificate, an error status) gives false.
    static QCoro::Task<bool> probe(int port, StoredSecurityContext identity,
                                   PeerClientTimeouts timeouts = standardTimeouts());

    // The probe with the identity and port from the preferences.
    static QCoro::Task<bool> findRunningInstance(const PersistenceService& persistence);
};
