#pragma once

#include "core/async/Completion.h"

#include <QCoroTask>
#include <functional>

// Runs asynchronous operations strictly one after another, in the order they were queued: an operation
// starts only after the one queued before it has ended, however that one ended (its error goes to its
// own caller only). Use on the thread running the event loop.
class SerialQueue {
public:
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation) {
        const Completion previous = tail_;
        const Completion mine;
        tail_ = mine;
        try {
            co_await previous.wait();
        } catch (...) {
            // The previous operation's failure belongs to its caller.
        }
        const Finish finish{mine};
        co_return co_await operation();
    }

    // Whether nothing is queued or running.
    bool isIdle() const { return tail_.isDone(); }

private:
    struct Finish {
        Completion completion;
        ~Finish() { completion.complete(); }
    };

    Completion tail_ = completed();

    static Completion completed() {
        Completion done;
        done.complete();
        return done;
    }
};
