/*
 * Merges pushes: callers wait on a shared Completion while one drain loop sends, going round again
 * as long as someone asked during the last send.
 */
#include "session/host/ControllerPushQueue.h"

#include <utility>

ControllerPushQueue::ControllerPushQueue(SendLatest sendLatest)
    : state_(std::make_shared<State>()) {
    state_->sendLatest = std::move(sendLatest);
}

QCoro::Task<void> ControllerPushQueue::push() {
    const std::shared_ptr<State> state = state_;
    const Completion round = state->next;
    if (state->running) {
        state->waiting = true;
    } else {
        state->running = true;
        drain(state);
    }
    co_await round.wait();
}

QCoro::Task<void> ControllerPushQueue::drain(std::shared_ptr<State> state) {
    do {
        state->waiting = false;
        // Swapped before the send starts, so a push arriving during it joins the next round
        // instead.
        Completion round = std::exchange(state->next, Completion());
        co_await state->sendLatest();
        round.complete();
    } while (state->waiting);
    state->running = false;
}
