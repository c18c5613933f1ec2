#pragma once

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

// Waits for a call at most `limitMs`: whichever ends first, the call or the limit, decides the outcome.
// Past the limit the wait fails with the error that `timeoutError` makes; the call itself runs on to
// its end, and its late outcome is dropped.
QCoro::Task<QCborValue> awaitWithin(QCoro::Task<QCborValue> call, int limitMs,
                                    std::function<std::exception_ptr()> timeoutError);
