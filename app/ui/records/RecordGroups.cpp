/*
 * Sorts the shown records by capturing device and narrows them to the chosen one. The groups are
 * built from the records, so a paired device without a shown record gets none. The remembered
 * choice is then looked up among these groups, and it falls back to all records when its group is
 * gone.
 */
#include "ui/records/RecordGroups.h"

#include "i18n/Translations.h"

#include <QHash>
#include <algorithm>
#include <cmath>

QList<RecordDeviceGroup> buildRecordGroups(const QList<RecordEntry>& shown,
                                           const QList<FavoriteDevice>& paired, DeviceType thisDeviceType) {
    QHash<QString, FavoriteDevice> byFingerprint;
    for (const FavoriteDevice& device : paired)
        byFingerprint.insert(device.fingerprint, device);
    QList<RecordDeviceGroup> groups;
    QHash<QString, int> seen;
    bool thisComputer = false;
    for (const RecordEntry& record : shown) {
        if (!record.captureFingerprint) {
            thisComputer = true;
            continue;
        }
        const QString& fingerprint = *record.captureFingerprint;
        // The first record of a fingerprint makes its group, so an unpaired device is named after
        // that record's alias.
        if (seen.contains(fingerprint))
            continue;
        seen.insert(fingerprint, int(groups.size()));
        const auto device = byFingerprint.constFind(fingerprint);
        RecordDeviceGroup group{fingerprint, QString(), std::nullopt};
        if (device != byFingerprint.constEnd()) {
            group.name = device->displayName();
            group.deviceType = device->deviceType;
        } else {
            group.name = record.captureAlias.value_or(text(TextKey::recordsUnknownDevice));
        }
        groups.append(group);
    }
    // p is the next front slot for a paired device. With groups X, B, A and paired A, B: A moves
    // from 2 to 0, giving A, X, B, then B moves from 2 to 1, giving A, B, X.
    int p = 0;
    for (const FavoriteDevice& device : paired) {
        const auto at = std::find_if(groups.begin(), groups.end(), [&](const RecordDeviceGroup& group) {
            return group.deviceId == device.fingerprint;
        });
        if (at == groups.end())
            continue;
        const int i = int(at - groups.begin());
        if (i > p)
            groups.move(i, p);
        ++p;
    }
    if (thisComputer)
        groups.append({std::nullopt, deviceTypeName(int(DeviceType::thisDevice)), thisDeviceType});
    return groups;
}

ResolvedRecordGroup resolveRecordGroup(RecordGroupChoice& choice, const QList<RecordDeviceGroup>& groups,
                                       const QList<RecordEntry>& shown) {
    // The index only tells "All" from a device; the position is found again by id, since groups
    // move. No id matches this computer's group.
    int index = choice.index;
    if (index >= 0) {
        const auto at = std::find_if(groups.begin(), groups.end(), [&](const RecordDeviceGroup& group) {
            return group.deviceId == choice.deviceId;
        });
        index = at == groups.end() ? -1 : int(at - groups.begin());
    }
    // With a single group, "All" would show the same records, so that group is reported as chosen
    // while the memory goes back to "All".
    if (groups.size() == 1 && index == -1) {
        choice = {};
        return {0, shown};
    }
    if (index < 0 || index >= groups.size()) {
        choice = {};
        return {-1, shown};
    }
    if (groups.size() < 2)
        return {index, shown};
    const std::optional<QString>& deviceId = groups.at(index).deviceId;
    ResolvedRecordGroup resolved{index, {}};
    for (const RecordEntry& record : shown)
        if (record.captureFingerprint == deviceId)
            resolved.shown.append(record);
    return resolved;
}

int recordGridColumns(double availableWidth) {
    // Never fewer than two columns. A width of 569 gives (549 + 111) / 220 = 3 columns, and 568
    // still gives 2.
    return std::max(2, int(std::floor((std::max(0.0, availableWidth - 20.0) + 111.0) / 220.0)));
}
