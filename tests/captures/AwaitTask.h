#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

// Waits for a task in a nested event loop and returns its result or rethrows its error. (QCoro's own
// waitFor never returns when the task ends with an exception.)
template <typename T> T awaitTask(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&error](QCoro::Task<T> running) -> QCoro::Task<void> {
            try {
                co_await running;
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task)));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&error, &result](QCoro::Task<T> running) -> QCoro::Task<void> {
            try {
                result = co_await running;
            } catch (...) {
                error = std::current_exception();
            }
        }(std::move(task)));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
