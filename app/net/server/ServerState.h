#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class HttpsServer;

// The running server as the screens and the pairing flow see it.
struct ServerState {
    QPointer<HttpsServer> httpServer;
    QString alias;                          // after trimming and defaulting
    int port = 0;                           // the port actually bound
    std::optional<QString> pairFingerprint; // the device whose pairing request waits for the user

    friend bool operator==(const ServerState&, const ServerState&) = default;
};
