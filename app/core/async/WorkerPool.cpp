#include "core/async/WorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

void WorkerPool::makeAndKeepAllThreads() {
    setExpiryTimeout(-1);
    struct Starting {
        std::mutex lock;
        std::condition_variable allThere;
        int arrived = 0;
    };
    // Each task waits until all have started, so that each runs on a thread of its own; a thread that
    // cannot be made only delays the others a moment.
    const auto starting = std::make_shared<Starting>();
    const int threads = maxThreadCount();
    for (int task = 0; task < threads; ++task) {
        start([starting, threads] {
            std::unique_lock guard(starting->lock);
            if (++starting->arrived == threads)
                starting->allThere.notify_all();
            else
                starting->allThere.wait_for(guard, std::chrono::seconds(2),
                                            [&] { return starting->arrived == threads; });
        });
    }
}
