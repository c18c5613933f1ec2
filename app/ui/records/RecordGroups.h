#pragma once

#include "captures/records/RecordEntry.h"
#include "core/DeviceType.h"
#include "net/pairing/FavoriteDevice.h"
#include "ui/records/RecordDeviceGroup.h"
#include "ui/records/RecordGroupChoice.h"

#include <QList>
#include <QString>
#include <optional>

// The groups of the shown records: paired devices first in the paired list's order, then the other
// hosts by their newest record, then this computer when it captured any.
QList<RecordDeviceGroup> buildRecordGroups(const QList<RecordEntry>& shown,
                                           const QList<FavoriteDevice>& paired, DeviceType thisDeviceType);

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
