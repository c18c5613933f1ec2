#pragma once

#include "net/discovery/Device.h"
#include "net/pairing/PairingRequest.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

// What pairing needs of the window: whether screens are shown, messages, the confirmation sheet
// before a request goes out, and the page on which the user answers an incoming request. The
// window's side listens to the signals; without a window (`shown` false) nothing is asked.
class PairingScreen : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isShown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }

    void showError(const QString& text) { Q_EMIT messageShown(true, text); }
    void showInfo(const QString& text) { Q_EMIT messageShown(false, text); }

    // Asks the user to confirm pairing with `device`; true only when the sheet's button was pressed.
    QCoro::Task<bool> confirmPairing(Device device);
    // The sheet's outcome for the confirmation with that ticket.
    void answerConfirmation(int ticket, bool confirmed);

    // Opens the page for an incoming request over whatever the window shows.
    void openRequestPage(std::shared_ptr<PairingRequest> request) { Q_EMIT requestPageOpened(request); }

Q_SIGNALS:
    void messageShown(bool error, const QString& text);
    void confirmationRequested(int ticket, const QString& alias);
    void confirmationAnswered(int ticket, bool confirmed);
    void requestPageOpened(std::shared_ptr<PairingRequest> request);

private:
    bool shown_ = false;
    int nextTicket_ = 0;
};
