#pragma once

#include "core/Container.h"
#include "core/Notifier.h"
#include "core/PersistenceService.h"
#include "net/pairing/FavoriteDevice.h"
#include "net/pairing/FavoriteDevicesStorage.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <stdexcept>

// Raised by a move whose indexes lie outside the list.
class FavoriteDevicesError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// The ordered list of paired devices. Each action computes from the list as it stands, writes the
// whole list and only then publishes it; a failed write leaves the published list as it was. The
// actions run to their end one at a time (they never wait in between), so none loses another's update.
class FavoriteDevicesNotifier : public Notifier<QList<FavoriteDevice>> {
public:
    // Loads the stored list; an entry that does not decode is left out and logged.
    explicit FavoriteDevicesNotifier(FavoriteDevicesStorage storage, QObject* parent = nullptr);

    // Adds the device, or replaces the entry with the same fingerprint in place.
    QList<FavoriteDevice> save(const FavoriteDevice& device);
    // Refreshes a known peer's address; writes nothing when it is unknown or unchanged.
    QList<FavoriteDevice> updateAddress(const QString& fingerprint, const QString& alias, const QString& ip,
                                        int port);
    // Forgets every entry with that fingerprint (writes even when none matched).
    QList<FavoriteDevice> remove(const QString& fingerprint);
    // The entry at `from` ends at `to`; the ones between shift toward `from`.
    QList<FavoriteDevice> move(qsizetype from, qsizetype to);

    // The entry with exactly that fingerprint.
    std::optional<FavoriteDevice> findByFingerprint(const QString& fingerprint) const;
    // The completed pairing whose id (the one this installation assigned) equals `id`.
    std::optional<FavoriteDevice> findPairedById(const QString& id) const;

private:
    static QList<FavoriteDevice> load(const FavoriteDevicesStorage& storage);
    QList<FavoriteDevice> commit(QList<FavoriteDevice> next);

    FavoriteDevicesStorage storage_;
};

// The paired devices, kept in the preferences under "devices".
inline const Provider<FavoriteDevicesNotifier> favoriteDevicesProvider{
    "favoriteDevicesProvider", [](Container& container) {
        return std::make_shared<FavoriteDevicesNotifier>(
            FavoriteDevicesStorage::inPreferences(container.read(persistenceProvider).preferences()));
    }};
