/*
 * Races a call that yields a CBOR value against a timer: both try to settle one shared Completion,
 * and the first wins.
 */
#include "core/async/CallRace.h"

#include "core/async/Completion.h"

#include <QTimer>
#include <memory>

namespace {

// One call racing its time-out; shared by the call's runner, the timer and the waiter.
struct CallRace {
    Completion done;
    QCborValue value;
};

QCoro::Task<void> runCall(std::shared_ptr<CallRace> race, QCoro::Task<QCborValue> call) {
    try {
        QCborValue value = co_await std::move(call);
        // A late value must not replace anything once the timer has decided.
        if (!race->done.isDone()) {
            race->value = std::move(value);
            race->done.complete();
        }
    } catch (...) {
        race->done.fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<QCborValue> awaitWithin(QCoro::Task<QCborValue> call, int limitMs,
                                    std::function<std::exception_ptr()> timeoutError) {
    auto race = std::make_shared<CallRace>();
    // The call starts at once and may finish here without suspending; then no timer is needed.
    runCall(race, std::move(call));
    if (!race->done.isDone())
        QTimer::singleShot(
            limitMs, [race, timeoutError = std::move(timeoutError)] { race->done.fail(timeoutError()); });
    co_await race->done.wait();
    co_return race->value;
}
