#pragma once

#include <QCoro/QCoroTask>

// What the program's ordered clean-up ends, one service each. The wiring joins them to the session
// engine, the server, the transfer layer, the records store and the keep-awake reasons.
class ShutdownServices {
public:
    virtual ~ShutdownServices() = default;

    // The webcam sessions' own named steps (incoming, outgoing, local); each logs its failure.
    virtual QCoro::Task<void> endSessions(bool full) = 0;
    // Ends the session on this computer's own camera: its recording saved, its camera released.
    virtual QCoro::Task<void> stopLocalSession() = 0;
    // Stops the HTTPS server without ending the sessions again.
    virtual QCoro::Task<void> stopServer() = 0;
    virtual QCoro::Task<void> expireAllTransferLeases() = 0;
    virtual void clearTransferProgress() = 0;
    // Writes pending record changes behind every records operation queued before.
    virtual QCoro::Task<void> flushRecords() = 0;
    // Waits until the wake lock is released.
    virtual QCoro::Task<void> releaseWakeLock() = 0;
    // Tells the local network that this installation is gone.
    virtual QCoro::Task<void> sendExitAnnouncement() = 0;
};
