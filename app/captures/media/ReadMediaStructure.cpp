/*
 * Runs the blocking structure reader on the capture file workers and hands its facts to the
 * awaiting coroutine without blocking its thread.
 */
#include "captures/media/CaptureFileWorkers.h"
#include "captures/media/MediaReaders.h"
#include "core/async/WorkerTask.h"

#include <QCoro/QCoroFuture>

QCoro::Task<MediaFacts> readMediaStructure(QString path, RecordKind kind, bool isPoster) {
    QFuture<MediaFacts> reading = runInWorker(&captureFileWorkers(), [path, kind, isPoster] {
        return readMediaStructureNow(path, kind, isPoster);
    });
    co_return co_await reading;
}
