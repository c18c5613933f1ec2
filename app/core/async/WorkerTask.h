#pragma once

#include "core/async/WorkerPool.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <utility>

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
