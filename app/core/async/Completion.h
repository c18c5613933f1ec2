#pragma once

#include <QCoroTask>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

// A one-time outcome that any number of coroutines can wait for: it completes once, with success or
// with an error, and every waiter (also one that comes later) sees that outcome. Waiters resume from
// the event loop, never inside `complete`/`fail`, so a long chain of waiters cannot grow the stack.
// Copies share the same outcome. Use on one thread, the one running the event loop.
class Completion {
public:
    Completion();

    bool isDone() const { return state_->done; }
    bool hasFailed() const { return state_->done && state_->error != nullptr; }

    // The first of complete/fail decides the outcome; later calls are ignored.
    void complete();
    void fail(std::exception_ptr error);

    // Completes when the outcome is known; rethrows its error.
    QCoro::Task<void> wait() const;
    // Completes when the outcome is known or `limitMs` have passed, whichever comes first; true when
    // the outcome is known (its error is not rethrown).
    QCoro::Task<bool> waitWithin(int limitMs) const;

private:
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds a plain pointer: the waiting coroutine keeps the state alive, and a temporary awaiter with a
    // non-trivial destructor is not safe in a co_await expression with every compiler we build with.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    // The same, but given up by its timer: a waiter the timer finds still waiting is taken off the list
    // and resumed (from the event loop), so nothing stays suspended once the limit has passed.
    struct LimitedAwaiter {
        State* state;
        QTimer* limit;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };

    void finish(std::exception_ptr error);

    std::shared_ptr<State> state_;
};
