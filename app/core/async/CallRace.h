#pragma once

#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace CallRaceDetail {

// One call racing its time-out; shared by the call's runner, the timer and the waiter.
template <typename T> struct Race {
    Completion done;
    std::optional<T> value;
};
template <> struct Race<void> { Completion done; };

template <typename T> QCoro::Task<void> run(std::shared_ptr<Race<T>> race, QCoro::Task<T> call) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
        } else {
            T value = co_await std::move(call);
            if (!race->done.isDone())
                race->value = std::move(value);
        }
        race->done.complete();
    } catch (...) {
        race->done.fail(std::current_exception());
    }
}

} // namespace CallRaceDetail

// Waits for a call at most `limitMs`: whichever ends first, the call or the limit, decides the outcome.
// Past the limit the wait fails with the error that `timeoutError` makes; the call itself runs on to
// its end, and its late outcome is dropped.
template <typename T>
QCoro::Task<T> awaitWithin(QCoro::Task<T> call, int limitMs,
                           std::function<std::exception_ptr()> timeoutError) {
    auto race = std::make_shared<CallRaceDetail::Race<T>>();
    CallRaceDetail::run(race, std::move(call));
    if (!race->done.isDone())
        QTimer::singleShot(
            limitMs, [race, timeoutError = std::move(timeoutError)] { race->done.fail(timeoutError()); });
    co_await race->done.wait();
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}
