#pragma once

#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

// The state pushes of one session to its controller. The controller keeps only the highest revision,
// so older documents need not queue up behind a slow or silent controller: at most one push is in
// flight and one waits, and the waiting one reads the document only when it starts, so it always
// carries the latest.
class ControllerPushQueue {
public:
    // Sends the document as it is at that moment; never fails.
    using SendLatest = std::function<QCoro::Task<void>()>;

    explicit ControllerPushQueue(SendLatest sendLatest);

    // Completes once a push that started after this call has ended, whatever its outcome.
    QCoro::Task<void> push();

private:
    struct State {
        SendLatest sendLatest;
        bool running = false;
        bool waiting = false;
        Completion next; // the push that starts next
    };

    // Kept alive by the running pushes, so the queue's owner may go while one is under way.
    static QCoro::Task<void> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
