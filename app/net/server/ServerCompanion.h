#pragma once

#include <QCoro/QCoroTask>

// A subsystem that starts and stops with the server. The server runs both steps guarded: a failure
// is logged after a start and passed on after a stop.
class ServerCompanion {
public:
    virtual ~ServerCompanion() = default;

    // The server answers on `port`.
    virtual QCoro::Task<void> afterStart(int port) = 0;
    // The server is about to close.
    virtual QCoro::Task<void> beforeStop() = 0;
};
