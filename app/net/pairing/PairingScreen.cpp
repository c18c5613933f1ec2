/*
 * Asks the user a yes-or-no question through signals and suspends the caller until the answer with
 * its own ticket arrives. Several confirmations can wait on the same signal, since each ignores
 * the others' tickets.
 */
#include "net/pairing/PairingScreen.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

QCoro::Task<bool> PairingScreen::confirmPairing(Device device) {
    const int ticket = ++nextTicket_;
    QPointer<PairingScreen> self = this;
    bool answered = false;
    bool confirmed = false;
    // Connected before the request goes out, so an answer given while that signal is still being
    // emitted is caught and the loop below is skipped.
    QMetaObject::Connection connection = connect(this, &PairingScreen::confirmationAnswered, this,
                                                 [&, ticket](int answeredTicket, bool value) {
                                                     if (answeredTicket != ticket)
                                                         return;
                                                     answered = true;
                                                     confirmed = value;
                                                 });
    Q_EMIT confirmationRequested(ticket, device.alias);
    // An answer to another ticket also wakes this wait, hence the loop.
    while (self && !answered)
        co_await qCoro(this, &PairingScreen::confirmationAnswered);
    // The lambda refers to locals of this coroutine, so it must be disconnected before they go.
    if (self)
        disconnect(connection);
    co_return answered&& confirmed;
}

void PairingScreen::answerConfirmation(int ticket, bool confirmed) {
    Q_EMIT confirmationAnswered(ticket, confirmed);
}
