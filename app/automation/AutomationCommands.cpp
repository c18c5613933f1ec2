/*
 * Maps a command's name to the call that carries it out and packs the outcome as JSON. run handles
 * the pairing and device-list commands itself and passes the rest to the first command group whose
 * handles accepts the name. Devices and pages are read from the container at the time of each
 * command, so answers show current state. The one thing remembered here between commands is
 * foundByAddress_, filled by addDeviceByAddress and read by requestPairing. Bad input is reported
 * by throwing, which the channel turns into an error line.
 */
#include "automation/AutomationCommands.h"

#include "automation/CommandArguments.h"
#include "core/Container.h"
#include "core/SettingsNotifier.h"
#include "core/wire/WireIds.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "ui/devices/DeviceAddress.h"
#include "ui/pairing/PairingPageModel.h"
#include "wiring/NearbyDevicesProvider.h"
#include "wiring/PairingProviders.h"

#include <QJsonArray>
#include <stdexcept>

namespace {

// An unknown model is written as null, so the key is present either way.
QJsonObject deviceJson(const Device& device) {
    return QJsonObject{
        {QStringLiteral("ip"), device.ip},
        {QStringLiteral("port"), device.port},
        {QStringLiteral("fingerprint"), device.fingerprint},
        {QStringLiteral("alias"), device.alias},
        {QStringLiteral("deviceModel"), device.deviceModel ? QJsonValue(*device.deviceModel) : QJsonValue()},
        {QStringLiteral("deviceType"), enumName(device.deviceType)},
    };
}

// A paired device without its pair ids: only their digests, which show whether two sides agree.
QJsonObject favoriteJson(const FavoriteDevice& device) {
    // Equal ids give equal digests, so a test can compare two sides without seeing the ids.
    // Optional values that are not set become null, and hideDevice is reported here, not used as a
    // filter.
    return QJsonObject{
        {QStringLiteral("idDigest"), hashToken(device.id)},
        {QStringLiteral("pairIdDigest"),
         device.pairId ? QJsonValue(hashToken(*device.pairId)) : QJsonValue()},
        {QStringLiteral("fingerprint"), device.fingerprint},
        {QStringLiteral("ip"), device.ip},
        {QStringLiteral("port"), device.port},
        {QStringLiteral("alias"), device.alias},
        {QStringLiteral("deviceType"), enumName(device.deviceType)},
        {QStringLiteral("editedAlias"), device.editedAlias ? QJsonValue(*device.editedAlias) : QJsonValue()},
        {QStringLiteral("allowViewWebcam"), device.allowViewWebcam},
        {QStringLiteral("allowTakePhotos"), device.allowTakePhotos},
        {QStringLiteral("allowRecordVideo"), device.allowRecordVideo},
        {QStringLiteral("allowSelectWebcam"), device.allowSelectWebcam},
        {QStringLiteral("hideDevice"), device.hideDevice},
    };
}

} // namespace

// Building deviceScreens_ already connects it to the pairing page's signals, so confirmations and
// messages are collected from this moment, before the first command.
AutomationCommands::AutomationCommands(Container& container)
    : container_(container)
    , sessions_(container)
    , localSession_(container)
    , deviceScreens_(container)
    , settings_(container)
    , ui_(container) {}

// The arguments are taken by value because the coroutine may suspend while the caller's object
// goes away. Required arguments are read before the command's method is called, so a missing one
// throws with nothing done.
QCoro::Task<QJsonObject> AutomationCommands::run(QJsonObject command) {
    const QString name = command.value(u"command").toString();
    if (name == u"addDeviceByAddress")
        co_return co_await addDeviceByAddress(requiredText(command, "address"));
    if (name == u"requestPairing")
        co_return co_await requestPairing(requiredText(command, "fingerprint"));
    if (name == u"nearbyDevices")
        co_return nearbyDevices();
    if (name == u"favoriteDevices")
        co_return favoriteDevices();
    if (name == u"pairingPage")
        co_return pairingPage();
    if (name == u"approvePairing")
        co_return answerPairingPage(true);
    if (name == u"declinePairing")
        co_return answerPairingPage(false);
    // Each group's run relies on handles having accepted the name first, so the two must be called
    // as a pair.
    if (DeviceScreenCommands::handles(name))
        co_return co_await deviceScreens_.run(name, command);
    if (SettingsCommands::handles(name))
        co_return co_await settings_.run(name, command);
    if (UiCommands::handles(name))
        co_return co_await ui_.run(name, command);
    if (LocalSessionCommands::handles(name))
        co_return co_await localSession_.run(name, command);
    if (SessionCommands::handles(name))
        co_return co_await sessions_.run(name, command);
    // A command object without a "command" text also ends here, with an empty name.
    throw std::invalid_argument("unknown command " + name.toStdString());
}

QCoro::Task<QJsonObject> AutomationCommands::addDeviceByAddress(QString address) {
    // As the address dialog reads its field.
    const auto parsed = parseDeviceAddress(address, container_.read(settingsProvider).state().port);
    // The parser gives back a variant; holding anything but a DeviceAddress means the text was not
    // accepted.
    const DeviceAddress* target = std::get_if<DeviceAddress>(&parsed);
    if (!target)
        throw std::invalid_argument("not a device address");
    DiscoveryRequester& requester = container_.read(discoveryRequesterProvider);
    const std::optional<Device> device =
        co_await requester.fetchDeviceInfo(true, target->host, target->port, std::nullopt);
    // No answer from the address is a normal result, given as a null device; an exception is kept
    // for unusable input.
    if (!device)
        co_return QJsonObject{{QStringLiteral("device"), QJsonValue()}};
    // A later look-up of the same fingerprint replaces the entry, so pairing uses the address
    // found last.
    foundByAddress_.insert(device->fingerprint, *device);
    co_return QJsonObject{{QStringLiteral("device"), deviceJson(*device)}};
}

QCoro::Task<QJsonObject> AutomationCommands::requestPairing(QString fingerprint) {
    std::optional<Device> device =
        container_.read(nearbyDevicesProvider).findDeviceByFingerprint(fingerprint);
    // The nearby list goes first; the remembered device is a fallback for one that was found by
    // address alone.
    if (!device && foundByAddress_.contains(fingerprint))
        device = foundByAddress_.value(fingerprint);
    if (!device)
        throw std::invalid_argument("no device found with that fingerprint");
    PairingRequester& requester = container_.read(pairingRequesterProvider);
    const PairingOutcome outcome = co_await requester.pairWithDevice(*device, false);
    // Indexed by the numeric value of outcome.kind, so the names must follow that enumeration's
    // order: value 1 gives "paired". A new kind there needs its name here too.
    static constexpr const char* kinds[] = {"notSent", "paired", "failed"};
    co_return QJsonObject{
        {QStringLiteral("kind"), QString::fromLatin1(kinds[int(outcome.kind)])},
        {QStringLiteral("message"), outcome.message},
        {QStringLiteral("error"), outcome.isError},
    };
}

QJsonObject AutomationCommands::nearbyDevices() const {
    QJsonArray devices;
    for (const Device& device : container_.read(nearbyDevicesProvider).state().devices)
        devices.append(deviceJson(device));
    return QJsonObject{{QStringLiteral("devices"), devices}};
}

QJsonObject AutomationCommands::favoriteDevices() const {
    QJsonArray devices;
    for (const FavoriteDevice& device : container_.read(favoriteDevicesProvider).state())
        devices.append(favoriteJson(device));
    return QJsonObject{{QStringLiteral("devices"), devices}};
}

QJsonObject AutomationCommands::pairingPage() const {
    const PairingPageModel& page = container_.read(pairingPageModelProvider);
    // With no request open the answer has no device key at all, rather than a null one.
    if (!page.requestOpen())
        return QJsonObject{{QStringLiteral("open"), false}};
    QJsonObject device = QJsonObject::fromVariantMap(page.pendingDevice());
    // Taken out of this copy only; the page keeps its id, and answerPairingPage passes the device
    // on complete.
    device.remove(QStringLiteral("id"));
    return QJsonObject{{QStringLiteral("open"), true}, {QStringLiteral("device"), device}};
}

QJsonObject AutomationCommands::answerPairingPage(bool approve) {
    PairingPageModel& page = container_.read(pairingPageModelProvider);
    // Checked before either button, so an answer without an open request is an error and not a
    // silent success.
    if (!page.requestOpen())
        throw std::invalid_argument("no pairing request page is open");
    // approve reports whether it worked, and that becomes done, so done can be false here.
    // Declining gives no result and counts as done.
    if (approve)
        return QJsonObject{{QStringLiteral("done"), page.approve(page.pendingDevice())}};
    page.decline();
    return QJsonObject{{QStringLiteral("done"), true}};
}
