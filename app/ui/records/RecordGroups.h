#pragma once

#include "captures/records/RecordEntry.h"
#include "core/DeviceType.h"
#include "net/pairing/FavoriteDevice.h"

#include <QList>
#include <QString>
#include <optional>

// The records of one capturing device: a paired or once-seen host (by its fingerprint), or this
// computer (no fingerprint).
struct RecordDeviceGroup {
    std::optional<QString> deviceId;
    QString name;
    std::optional<DeviceType> deviceType;

    friend bool operator==(const RecordDeviceGroup&, const RecordDeviceGroup&) = default;
};

// The groups of the shown records: paired devices first in the paired list's order, then the other
// hosts by their newest record, then this computer when it captured any.
QList<RecordDeviceGroup> buildRecordGroups(const QList<RecordEntry>& shown,
                                           const QList<FavoriteDevice>& paired, DeviceType thisDeviceType);

// The device chosen on the chips, remembered for the life of the process (not stored between runs), so
// that a new page comes back to the same group even when that group moved.
struct RecordGroupChoice {
    int index = -1; // -1: "All"
    std::optional<QString> deviceId;
};

// Where the remembered choice stands among the groups now, and the records it shows. Resets the
// choice when its group is gone or when fewer than two groups remain.
struct ResolvedRecordGroup {
    int index = -1;
    QList<RecordEntry> shown;
};
ResolvedRecordGroup resolveRecordGroup(RecordGroupChoice& choice, const QList<RecordDeviceGroup>& groups,
                                       const QList<RecordEntry>& shown);

// The number of grid columns for the page's available width.
int recordGridColumns(double availableWidth);
