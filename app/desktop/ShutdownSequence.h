#pragma once

#include <QCoro/QCoroTask>

class ShutdownServices;

// The one ordered clean-up that quitting, sleeping and the system's request to end all run. Full mode
// (quit, termination): the sessions end (the local one too), the server stops, the transfer leases expire,
// the transfer progress is emptied, the records are written and the wake lock is released. Partial mode
// (sleep): only the sessions end, with the controller told. Each step runs after the one before has ended; a
// failing step is logged on "WebcamSession" as its name, " cleanup failed (", its error's type name
// and ")", and the next one still runs.
class ShutdownSequence {
public:
    explicit ShutdownSequence(ShutdownServices& services)
        : services_(services) {}

    QCoro::Task<void> shutdownCleanup(bool full);

    ShutdownServices& services() { return services_; }

private:
    ShutdownServices& services_;
};
