#include "core/async/Completion.h"

#include <QCoreApplication>
#include <QMetaObject>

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
    for (std::coroutine_handle<> waiter : std::exchange(state_->waiters, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> Completion::wait() const {
    const std::shared_ptr<State> state = state_;
    co_await Awaiter{state.get()};
    if (state->error)
        std::rethrow_exception(state->error);
}
