#pragma once

#include "net/pairing/FavoriteDevice.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

// One incoming pairing request while it waits for this computer's user: the device that asks and
// the one answer it takes. The first answer wins; when the time limit passes first, the request
// ends refused. Once ended it takes no answer, so nothing can approve it any more.
class PairingRequest : public QObject {
    Q_OBJECT
public:
    PairingRequest(FavoriteDevice pendingDevice, std::chrono::milliseconds limit, QObject* parent = nullptr);

    const FavoriteDevice& pendingDevice() const { return pendingDevice_; }
    // Still waiting for an answer.
    bool isOpen() const { return !result_.has_value(); }
    // The answer it ended with, nothing while open.
    std::optional<bool> result() const { return result_; }

    // Takes the answer when the request still waits; returns whether it did.
    bool answer(bool accepted);
    // The requester went away while the request waited: it ends refused, and whatever shows it
    // gives it up. Returns whether it still waited.
    bool withdraw();
    bool isWithdrawn() const { return withdrawn_; }

Q_SIGNALS:
    // Once, with the answer or with false when the time ran out.
    void finished(bool accepted);
    // Before finished, when the request ended by withdraw.
    void withdrawn();

private:
    FavoriteDevice pendingDevice_;
    std::optional<bool> result_;
    bool withdrawn_ = false;
    QTimer limit_;
};
