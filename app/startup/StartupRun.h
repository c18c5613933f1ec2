#pragma once

#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <chrono>

// The coroutines of the start-up, from the program's start to the end of its start-up tasks. Each holds
// a token while it runs and returns early once it sees `stopping()` after a wait. Ending the program
// asks them to stop first and waits until none runs, so that none is left suspended, holding what it
// made, when the event loop ends. UI thread only.
class StartupRun {
public:
    class Token {
    public:
        explicit Token(StartupRun& run);
        ~Token();
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

    private:
        StartupRun& run_;
    };

    bool stopping() const { return stopping_; }
    // Asks the start-up to stop; completes once none of its coroutines runs, or when `limit` has passed
    // (logged on "Init").
    QCoro::Task<void> stop(std::chrono::milliseconds limit);

private:
    void settleWhenStopped();

    int running_ = 0;
    bool stopping_ = false;
    Completion stopped_;
};
