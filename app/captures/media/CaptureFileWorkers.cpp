#include "captures/media/CaptureFileWorkers.h"

#include "core/async/WorkerTask.h"

QThreadPool& captureFileWorkers() {
    static WorkerPool pool(QStringLiteral("CaptureFileWorkers"), 4);
    return pool;
}
