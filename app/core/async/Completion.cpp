/*
 * Implements the shared outcome and its list of suspended coroutines. Each waiter is resumed by
 * whoever takes it off that list, finish or its own timer, so it is resumed once.
 */
#include "core/async/Completion.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

Completion::Completion()
    : state_(std::make_shared<State>()) {}

void Completion::complete() {
    finish(nullptr);
}

void Completion::fail(std::exception_ptr error) {
    finish(std::move(error));
}

void Completion::finish(std::exception_ptr error) {
    if (state_->done)
        return;
    state_->done = true;
    state_->error = std::move(error);
    // The list is emptied at once, which tells a timer firing later that its waiter is already
    // taken care of.
    for (std::coroutine_handle<> waiter : std::exchange(state_->waiters, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> Completion::wait() const {
    // This copy keeps the state alive while suspended, even if the Completion is destroyed
    // meanwhile.
    const std::shared_ptr<State> state = state_;
    Awaiter finished{state.get()};
    co_await finished;
    if (state->error)
        std::rethrow_exception(state->error);
}

QCoro::Task<bool> Completion::waitWithin(int limitMs) const {
    const std::shared_ptr<State> state = state_;
    if (state->done)
        co_return true;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setInterval(limitMs);
    LimitedAwaiter finishedOrLimit{state.get(), &limit};
    co_await finishedOrLimit;
    // Read after resuming, so an outcome that arrives between the time-out and the resumption
    // still counts as true.
    co_return state->done;
}

void Completion::LimitedAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    state->waiters.push_back(waiter);
    // The timer lives in the waiting coroutine's frame, and so does the state (held by it).
    QObject::connect(limit, &QTimer::timeout, [state = state, waiter] {
        const auto found = std::find(state->waiters.begin(), state->waiters.end(), waiter);
        if (found == state->waiters.end())
            return; // the outcome came first and already resumes it
        state->waiters.erase(found);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    });
    limit->start();
}
