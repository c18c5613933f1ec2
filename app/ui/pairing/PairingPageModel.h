#pragma once

#include "core/Container.h"
#include "core/QmlSingleton.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/pairing/PairingRequest.h"
#include "net/pairing/PairingScreen.h"
#include "net/pairing/PairingScreenProvider.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <memory>

// What the window shows of pairing (the QML singleton Pairing of the module Vistaro.Models): the
// page of the incoming request that waits for this computer's user, the confirmation before our own
// request goes out, and the messages of both. The page answers through approve, decline and leave,
// and so does anything else that acts for the user; each of them answers the page's own request.
//
// `pendingDevice` is the device as the page shows it: id, alias, editedAlias, name, ip, port,
// deviceType (its name), the four permissions and hideDevice.
class PairingPageModel : public QObject, public QmlSingleton<PairingPageModel> {
    Q_OBJECT
    QML_NAMED_ELEMENT(Pairing)
    QML_SINGLETON
    Q_PROPERTY(bool requestOpen READ requestOpen NOTIFY requestChanged)
    Q_PROPERTY(QVariantMap pendingDevice READ pendingDevice NOTIFY requestChanged)
public:
    PairingPageModel(PairingScreen& screen, FavoriteDevicesNotifier& favorites, QObject* parent = nullptr);
    ~PairingPageModel() override;

    // Hands this over as the QML singleton and tells pairing that a window shows its screens from now on.
    void registerForQml();

    bool requestOpen() const { return request_ != nullptr; }
    QVariantMap pendingDevice() const;

    // Approve: stores the device with the user's choices of name, permissions and hiding (nothing
    // else of `edited` is taken), then approves, closes the page and tells the user. A request that
    // no longer waits (time limit, or already answered) is neither stored nor approved: the page
    // closes. Returns whether the device was paired.
    Q_INVOKABLE bool approve(const QVariantMap& edited);
    // Decline: refuses the request and closes the page.
    Q_INVOKABLE void decline();
    // The page left any other way: refuses the request unless it was answered already.
    Q_INVOKABLE void leave();
    // The confirmation sheet's outcome.
    Q_INVOKABLE void answerConfirmation(int ticket, bool confirmed);

Q_SIGNALS:
    void requestChanged();
    // A request page was opened; the window comes to the front.
    void pageOpened();
    void messageShown(bool error, const QString& text);
    void confirmationRequested(int ticket, const QString& alias);

private:
    void open(std::shared_ptr<PairingRequest> request);
    void close();

    PairingScreen& screen_;
    FavoriteDevicesNotifier& favorites_;
    std::shared_ptr<PairingRequest> request_;
};

inline const Provider<PairingPageModel> pairingPageModelProvider{
    "pairingPageModelProvider", [](Container& container) {
        return std::make_shared<PairingPageModel>(container.read(pairingScreenProvider),
                                                  container.read(favoriteDevicesProvider));
    }};
