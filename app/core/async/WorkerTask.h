#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <exception>
#include <utility>

// A named pool of worker threads of its own, for work that must neither wait behind nor hold up the
// global pool's (long writes, copies and hashes of capture files).
class WorkerPool : public QThreadPool {
public:
    WorkerPool(const QString& name, int maxThreads) {
        setObjectName(name);
        setMaxThreadCount(maxThreads);
    }

    // Makes all the pool's threads now and keeps them from then on. A thread made later, while another
    // thread of the process loads libraries, waits for the dynamic loader's lock, and so does the
    // caller that started the work.
    void makeAndKeepAllThreads();
};

// Runs `work` on `pool` and returns its future; an exception thrown by the work reaches the
// awaiting side. For decoding, encoding and hashing that must not run on the UI thread.
template <typename Work> auto runInWorker(QThreadPool* pool, Work work) -> QFuture<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}
