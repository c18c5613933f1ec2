/*
 * Holds the one pairing request the window is showing and turns the user's decision into an answer
 * to it. A request arrives by signal from the pairing screen, open() puts it in request_, and
 * approve or decline answers it before close() drops it. request_ is the whole page state: null
 * means no page, and requestChanged follows its changes.
 */
#include "ui/pairing/PairingPageModel.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"
#include "i18n/Translations.h"
#include "ui/pairing/DeviceChoices.h"

PairingPageModel::PairingPageModel(PairingScreen& screen, FavoriteDevicesNotifier& favorites, QObject* parent)
    : QObject(parent)
    , screen_(screen)
    , favorites_(favorites) {
    connect(&screen_, &PairingScreen::requestPageOpened, this,
            [this](std::shared_ptr<PairingRequest> request) { open(std::move(request)); });
    connect(&screen_, &PairingScreen::messageShown, this, &PairingPageModel::messageShown);
    connect(&screen_, &PairingScreen::confirmationRequested, this, &PairingPageModel::confirmationRequested);
}

// A request still held here has not been answered through this page, so it is refused rather than
// left waiting for a window that is gone.
PairingPageModel::~PairingPageModel() {
    screen_.setShown(false);
    if (request_)
        request_->answer(false);
}

void PairingPageModel::registerForQml() {
    QmlSingleton::registerForQml();
    screen_.setShown(true);
}

QVariantMap PairingPageModel::pendingDevice() const {
    return request_ ? deviceMap(request_->pendingDevice()) : QVariantMap{};
}

void PairingPageModel::open(std::shared_ptr<PairingRequest> request) {
    // A page still showing an earlier request that no longer waits gives way to the new one.
    if (request_ && request_ != request)
        request_->answer(false);
    request_ = std::move(request);
    // A request whose sender went away can no longer be answered: its page closes at once.
    connect(request_.get(), &PairingRequest::withdrawn, this, [this, shown = request_.get()] {
        // The signal may come from an earlier request after a newer one took its place; comparing
        // with the request this connection was made for keeps the newer page open.
        if (request_.get() == shown)
            close();
    });
    Q_EMIT requestChanged();
    Q_EMIT pageOpened();
}

// Only drops the request and sends no answer, so callers that decide something must answer first.
// With no request it does nothing, which makes a second call harmless.
void PairingPageModel::close() {
    if (!request_)
        return;
    request_.reset();
    Q_EMIT requestChanged();
}

bool PairingPageModel::approve(const QVariantMap& edited) {
    if (!request_)
        return false;
    // close() resets request_, so this local reference keeps the request alive until the function
    // is done with it.
    const std::shared_ptr<PairingRequest> request = request_;
    const FavoriteDevice device = withChoices(request->pendingDevice(), edited);
    if (!request->isOpen()) {
        qCWarning(logNetwork).noquote()
            << QStringLiteral("Pairing request from %1 is no longer waiting; nothing stored")
                   .arg(device.alias);
        close();
        return false;
    }
    // Stored before the request is answered, so the other side is not told yes for a device that
    // could not be saved. After a failure request_ is kept and the user can approve again.
    try {
        favorites_.save(device);
    } catch (const std::exception& error) {
        // The page stays open; leaving it refuses the request.
        qCWarning(logNetwork).noquote()
            << withError(QStringLiteral("Could not store the paired device %1").arg(device.alias),
                         QString::fromUtf8(error.what()));
        return false;
    }
    request->answer(true);
    close();
    Q_EMIT messageShown(false, text(TextKey::noticePairedWith, device.displayName()));
    return true;
}

void PairingPageModel::decline() {
    if (request_)
        request_->answer(false);
    close();
}

void PairingPageModel::leave() {
    decline();
}

void PairingPageModel::answerConfirmation(int ticket, bool confirmed) {
    screen_.answerConfirmation(ticket, confirmed);
}
