/*
 * Counts the living tokens and ends the wait in stop once stopping is requested and the count is
 * zero, whichever happens last.
 */
#include "startup/StartupRun.h"

#include "core/Loggers.h"

StartupRun::Token::Token(StartupRun& run)
    : run_(run) {
    ++run_.running_;
}

StartupRun::Token::~Token() {
    --run_.running_;
    run_.settleWhenStopped();
}

QCoro::Task<void> StartupRun::stop(std::chrono::milliseconds limit) {
    stopping_ = true;
    // With no token alive, no destructor would come to end the wait, so it is checked here too.
    settleWhenStopped();
    if (!co_await stopped_.waitWithin(int(limit.count())))
        qCWarning(logInit) << "The start-up did not stop within" << limit.count() << "ms; the program ends";
}

void StartupRun::settleWhenStopped() {
    if (stopping_ && running_ == 0)
        stopped_.complete();
}
