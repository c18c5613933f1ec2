/*
 * Works the add-device dialog, the pairing overlay and the Devices tab through their models. The
 * constructor listens to the pairing page and stores the latest confirmation request and recent
 * messages, because signals would be lost between two commands; later commands read or consume
 * what was stored. Look-up and unpairing start an action on a model and then wait for its change
 * signals until the wanted state is reached.
 */
#include "automation/DeviceScreenCommands.h"

#include "automation/CommandArguments.h"
#include "core/Container.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/AddDeviceModel.h"
#include "ui/devices/DevicesTabModel.h"
#include "ui/pairing/PairingPageModel.h"
#include "wiring/ShellProviders.h"

#include <QCoroSignal>

namespace {

// The messages pairing showed that are kept for the next "pairingMessages"; older ones go.
constexpr qsizetype keptMessages = 20;
// How long an unpair may take (it ends the device's sessions first) before it counts as failed.
constexpr std::chrono::seconds unpairLimit{30};

} // namespace

// This class is no QObject, so watcher_ is the context of both connections: they end with it, and
// the lambdas cannot run on a destroyed object.
DeviceScreenCommands::DeviceScreenCommands(Container& container)
    : container_(container) {
    PairingPageModel& page = container.read(pairingPageModelProvider);
    QObject::connect(&page, &PairingPageModel::confirmationRequested, &watcher_,
                     [this](int ticket, const QString& alias) {
                         // One request is held at a time; a newer one replaces it together with
                         // its ticket.
                         confirmation_ = Confirmation{ticket, alias};
                     });
    QObject::connect(
        &page, &PairingPageModel::messageShown, &watcher_, [this](bool error, const QString& text) {
            // Making room before the append keeps the list at 20 at most: the 21st message pushes
            // out the first.
            if (messages_.size() == keptMessages)
                messages_.removeFirst();
            messages_.append(QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("text"), text}});
        });
}

// Has to list the same names as run, which checks six of them and takes whatever is left as
// unpairDevice.
bool DeviceScreenCommands::handles(const QString& name) {
    static const QStringList names = {QStringLiteral("lookUpAddress"),
                                      QStringLiteral("pairingConfirmation"),
                                      QStringLiteral("answerPairingConfirmation"),
                                      QStringLiteral("pairingMessages"),
                                      QStringLiteral("devicesTab"),
                                      QStringLiteral("editPairedDevice"),
                                      QStringLiteral("unpairDevice")};
    return names.contains(name);
}

QCoro::Task<QJsonObject> DeviceScreenCommands::run(QString name, QJsonObject command) {
    if (name == u"lookUpAddress")
        co_return co_await lookUpAddress(requiredText(command, "address"));
    // Reading the confirmation leaves it open, so it can be asked for repeatedly before it is
    // answered.
    if (name == u"pairingConfirmation") {
        if (!confirmation_)
            co_return QJsonObject{{QStringLiteral("open"), false}};
        co_return QJsonObject{{QStringLiteral("open"), true},
                              {QStringLiteral("alias"), confirmation_->alias}};
    }
    if (name == u"answerPairingConfirmation")
        co_return answerConfirmation(requiredBool(command, "confirmed"));
    // Reading empties the list, so a message is reported once.
    if (name == u"pairingMessages")
        co_return QJsonObject{{QStringLiteral("messages"), std::exchange(messages_, {})}};
    if (name == u"devicesTab") {
        const QVariantList rows = container_.read(devicesTabModelProvider).devices();
        co_return QJsonObject{{QStringLiteral("devices"), QJsonArray::fromVariantList(rows)}};
    }
    if (name == u"editPairedDevice")
        co_return editPairedDevice(requiredText(command, "fingerprint"), requiredText(command, "name"));
    co_return co_await unpairDevice(requiredText(command, "fingerprint"));
}

// As the dialog: opened, the address typed and submitted, then closed once the look-up has an
// answer (a device found closes it, and pairing goes on to ask for the confirmation).
QCoro::Task<QJsonObject> DeviceScreenCommands::lookUpAddress(QString address) {
    AddDeviceModel& dialog = container_.read(addDeviceModelProvider);
    dialog.lookupOpened();
    dialog.submit(address);
    // busy is tested before the first wait: if submit has already settled, no further signal may
    // come. It is tested again after each signal, since a change need not mean the look-up is
    // over.
    while (dialog.busy())
        co_await qCoro(&dialog, &AddDeviceModel::lookupChanged);
    // Taken before lookupClosed, which may reset the dialog. A rejected address gives found false,
    // failed false and a non-empty addressError; a look-up that failed gives failed true.
    const QJsonObject answer{{QStringLiteral("found"), !dialog.failed() && dialog.addressError().isEmpty()},
                             {QStringLiteral("failed"), dialog.failed()},
                             {QStringLiteral("addressError"), dialog.addressError()}};
    dialog.lookupClosed();
    co_return answer;
}

QJsonObject DeviceScreenCommands::answerConfirmation(bool confirmed) {
    if (!confirmation_)
        throw std::invalid_argument("no pairing confirmation is open");
    // Cleared before the answer is passed on, so a new request raised during that call is kept,
    // and a second answer to the old one throws. The ticket ties the answer to its request.
    const int ticket = std::exchange(confirmation_, std::nullopt)->ticket;
    container_.read(pairingPageModelProvider).answerConfirmation(ticket, confirmed);
    return QJsonObject{{QStringLiteral("done"), true}};
}

// As the paired-device dialog opened from the tab's row, with only the name changed.
QJsonObject DeviceScreenCommands::editPairedDevice(const QString& fingerprint, const QString& name) {
    // Commands name devices by fingerprint, while saveDevice is given the stored id, so it is
    // looked up here.
    const std::optional<FavoriteDevice> device =
        container_.read(favoriteDevicesProvider).findByFingerprint(fingerprint);
    if (!device)
        throw std::invalid_argument("no paired device with that fingerprint");
    container_.read(devicesTabModelProvider)
        .saveDevice(QVariantMap{{QStringLiteral("id"), device->id}, {QStringLiteral("editedAlias"), name}});
    return QJsonObject{{QStringLiteral("done"), true}};
}

// As the tab's unpair after its confirmation; answers once the device is gone from the list.
QCoro::Task<QJsonObject> DeviceScreenCommands::unpairDevice(QString fingerprint) {
    FavoriteDevicesNotifier& favorites = container_.read(favoriteDevicesProvider);
    // Without this check an unknown fingerprint would look like a finished unpairing, as the loop
    // below would end at once.
    if (!favorites.findByFingerprint(fingerprint))
        throw std::invalid_argument("no paired device with that fingerprint");
    DevicesTabModel& tab = container_.read(devicesTabModelProvider);
    tab.removeDevice(fingerprint);
    // The list decides, not the signal: devicesChanged may come for another reason, and then a new
    // wait of up to 30 seconds begins. An empty result means that one wait ran out.
    while (favorites.findByFingerprint(fingerprint)) {
        if (!(co_await qCoro(&tab, &DevicesTabModel::devicesChanged, unpairLimit)).has_value())
            throw std::runtime_error("the device is still paired");
    }
    co_return QJsonObject{{QStringLiteral("done"), true}};
}
