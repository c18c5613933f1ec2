/*
 * Funnels the user's answer, the time limit and a hang-up through answer, so the first to arrive
 * ends the request and later ones return false.
 */
#include "net/pairing/PairingRequest.h"

#include "core/Loggers.h"

PairingRequest::PairingRequest(FavoriteDevice pendingDevice, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent)
    , pendingDevice_(std::move(pendingDevice)) {
    limit_.setSingleShot(true);
    // The user gets the whole limit: a coarse timer may end it up to 5 % early.
    limit_.setTimerType(Qt::PreciseTimer);
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (answer(false))
            qCInfo(logNetwork).noquote()
                << QStringLiteral("Pairing request from %1 timed out").arg(pendingDevice_.alias);
    });
    limit_.start(limit);
}

bool PairingRequest::answer(bool accepted) {
    if (result_)
        return false;
    // Set before finished is emitted, so a listener already sees the request closed and cannot
    // answer it again.
    result_ = accepted;
    limit_.stop();
    Q_EMIT finished(accepted);
    return true;
}

bool PairingRequest::withdraw() {
    if (result_)
        return false;
    // Set before the signal, so listeners can read it. The request is still open while withdrawn
    // is emitted; answer closes it afterwards.
    withdrawn_ = true;
    Q_EMIT withdrawn();
    return answer(false);
}
