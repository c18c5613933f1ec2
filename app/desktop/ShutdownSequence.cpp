/*
 * Awaits the clean-up steps one after another, through runCleanupStep except for two direct calls.
 * endSessions has no such wrapper, so an exception leaving it would skip all that follows.
 */
#include "desktop/ShutdownSequence.h"

#include "desktop/ShutdownServices.h"
#include "session/host/CleanupStep.h"

QCoro::Task<void> ShutdownSequence::shutdownCleanup(bool full) {
    // The sessions name and guard their own steps.
    co_await services_.endSessions(full);
    ShutdownServices& services = services_;
    // These callables live in the coroutine's frame and so last through the await that uses them.
    const auto stopLocal = [&services] { return services.stopLocalSession(); };
    co_await runCleanupStep(QStringLiteral("Local webcam session"), stopLocal);
    if (!full)
        co_return;
    // Each step is a named callable that runCleanupStep holds until it has ended.
    const auto stopServer = [&services] { return services.stopServer(); };
    const auto expireLeases = [&services] { return services.expireAllTransferLeases(); };
    const auto flushRecords = [&services] { return services.flushRecords(); };
    const auto releaseWakeLock = [&services] { return services.releaseWakeLock(); };
    co_await runCleanupStep(QStringLiteral("HTTPS server"), stopServer);
    co_await runCleanupStep(QStringLiteral("Artifact transfer"), expireLeases);
    services.clearTransferProgress();
    // Runs after the sessions, the server and the leases have ended, so that record changes queued
    // by those steps are written too.
    co_await runCleanupStep(QStringLiteral("Records persistence"), flushRecords);
    co_await runCleanupStep(QStringLiteral("Wakelock"), releaseWakeLock);
}
