#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <stdexcept>

// Raised when our own server does not answer its probe.
class ServerNotReadyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks our own server, on 127.0.0.1 at `port`, for info with our own fingerprint until it answers
// 412: up to 20 attempts 50 ms apart, each with a fresh client bounded to 500 ms. Throws
// ServerNotReadyError "HTTPS server did not become ready: <last failure>".
QCoro::Task<void> awaitServerReady(QString fingerprint, int port);
