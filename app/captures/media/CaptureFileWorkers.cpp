/*
 * Keeps one pool for the whole process, built on first use.
 */
#include "captures/media/CaptureFileWorkers.h"

#include "core/async/WorkerPool.h"

QThreadPool& captureFileWorkers() {
    static WorkerPool pool(QStringLiteral("CaptureFileWorkers"), 4);
    return pool;
}
