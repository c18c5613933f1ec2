#pragma once

#include <QObject>
#include <utility>

// The signal half of every notifier, so that QML and C++ can watch any of them alike.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // Published after every change of the state, with the new state already in place.
    void changed();
};

// A notifier owns one immutable state value and replaces it by a changed copy. Readers keep the
// copy they took; watchers hear `changed` after each replacement.
template <typename State> class Notifier : public NotifierBase {
public:
    explicit Notifier(State initial = State{}, QObject* parent = nullptr)
        : NotifierBase(parent)
        , state_(std::move(initial)) {}

    const State& state() const { return state_; }

protected:
    void setState(State next) {
        state_ = std::move(next);
        Q_EMIT changed();
    }

    // Changes the state where it stands and publishes it. A reader that kept a copy keeps what it took
    // (an implicitly shared value copies itself before it changes), so when nobody holds on to the old
    // state, changing a part of a large one costs that part, not the whole.
    template <typename Change> void changeState(Change&& change) {
        std::forward<Change>(change)(state_);
        Q_EMIT changed();
    }

private:
    State state_;
};
