/*
 * Holds the paired devices as published state and mirrors them in storage as one JSON text per
 * device. Each change copies the current list, edits the copy and hands it to commit(), which
 * stores it and then publishes it. The fingerprint identifies an entry for saving, updating and
 * removing, while list order is the user-visible order that move() changes.
 */
#include "net/pairing/FavoriteDevicesNotifier.h"

#include "core/ConsoleLog.h"
#include "core/Loggers.h"

// The base is initialised before storage_, so load() reads the parameter before it is moved from.
// load() is static because no member exists yet at that point.
FavoriteDevicesNotifier::FavoriteDevicesNotifier(FavoriteDevicesStorage storage, QObject* parent)
    : Notifier(load(storage), parent)
    , storage_(std::move(storage)) {}

// Nothing stored gives an empty list. A skipped entry is missing from the state, so the next
// commit writes the list without it. The logged number is the zero-based position in the stored
// list.
QList<FavoriteDevice> FavoriteDevicesNotifier::load(const FavoriteDevicesStorage& storage) {
    QList<FavoriteDevice> devices;
    const QStringList texts = storage.load().value_or(QStringList{});
    for (qsizetype index = 0; index < texts.size(); ++index) {
        try {
            devices.append(decodeFavoriteDevice(texts[index]));
        } catch (const FormatError& error) {
            qCWarning(logNetwork).noquote()
                << withError(QStringLiteral("Skipping stored paired device #%1").arg(index),
                             QString::fromUtf8(error.what()));
        }
    }
    return devices;
}

QList<FavoriteDevice> FavoriteDevicesNotifier::commit(QList<FavoriteDevice> next) {
    QStringList texts;
    texts.reserve(next.size());
    for (const FavoriteDevice& device : next)
        texts.append(QString::fromUtf8(encodeFavoriteDevice(device)));
    // Storing comes first: if it throws, setState is not reached and the published list still
    // matches what was stored before.
    storage_.store(texts);
    setState(next);
    return next;
}

// A match is replaced whole, permissions and edited name included. To preserve those, call
// keepUserChoicesOf on the new device before saving it.
QList<FavoriteDevice> FavoriteDevicesNotifier::save(const FavoriteDevice& device) {
    QList<FavoriteDevice> next = state();
    auto found = std::find_if(next.begin(), next.end(), [&](const FavoriteDevice& entry) {
        return entry.fingerprint == device.fingerprint;
    });
    if (found == next.end())
        next.append(device);
    else
        *found = device;
    return commit(std::move(next));
}

QList<FavoriteDevice> FavoriteDevicesNotifier::updateAddress(const QString& fingerprint, const QString& alias,
                                                             const QString& ip, int port) {
    QList<FavoriteDevice> next = state();
    auto found = std::find_if(next.begin(), next.end(),
                              [&](const FavoriteDevice& entry) { return entry.fingerprint == fingerprint; });
    // Returning here avoids a write and a notification when a peer is heard from again with the
    // same details.
    if (found == next.end() || (found->alias == alias && found->ip == ip && found->port == port))
        return next;
    found->alias = alias;
    found->ip = ip;
    found->port = port;
    return commit(std::move(next));
}

QList<FavoriteDevice> FavoriteDevicesNotifier::remove(const QString& fingerprint) {
    QList<FavoriteDevice> next = state();
    next.removeIf([&](const FavoriteDevice& entry) { return entry.fingerprint == fingerprint; });
    return commit(std::move(next));
}

QList<FavoriteDevice> FavoriteDevicesNotifier::move(qsizetype from, qsizetype to) {
    QList<FavoriteDevice> next = state();
    // QList::move needs both indexes inside the list, so an empty list refuses every move.
    if (from < 0 || from >= next.size() || to < 0 || to >= next.size())
        throw FavoriteDevicesError("paired device index outside the list");
    // With A, B, C, D, moving 0 to 2 gives B, C, A, D.
    next.move(from, to);
    return commit(std::move(next));
}

std::optional<FavoriteDevice> FavoriteDevicesNotifier::findByFingerprint(const QString& fingerprint) const {
    for (const FavoriteDevice& entry : state())
        if (entry.fingerprint == fingerprint)
            return entry;
    return std::nullopt;
}

// An entry with this id but no pairId is an unfinished pairing; it is passed over and the search
// goes on.
std::optional<FavoriteDevice> FavoriteDevicesNotifier::findPairedById(const QString& id) const {
    for (const FavoriteDevice& entry : state())
        if (entry.id == id && entry.pairId)
            return entry;
    return std::nullopt;
}
