#pragma once

#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and returns its value, rethrowing what it threw
// (QCoro::waitFor alone would wait forever on a task that throws).
template <typename T> T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                co_await task;
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            try {
                result = co_await task;
            } catch (...) {
                failure = std::current_exception();
            }
        }());
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
