#pragma once

#include "artifacts/RecordEnums.h"

#include <QHash>
#include <QString>

// How far the bytes of one session's artifacts have come, on either side of a transfer.
struct SessionTransferProgress {
    QHash<QString, qint64> expectedBytes;
    QHash<QString, double> progress; // 0 to 1
    QHash<QString, FileStatus> fileStatus;
    qint64 totalBytes = 0;       // the sum of expectedBytes
    qint64 transferredBytes = 0; // kept between 0 and totalBytes

    friend bool operator==(const SessionTransferProgress&, const SessionTransferProgress&) = default;
};
