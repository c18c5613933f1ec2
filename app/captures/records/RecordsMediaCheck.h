#pragma once

#include "core/async/Completion.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <optional>

class RecordsNotifier;

// The records store's checks that the media of complete records is still there: one record at a time
// when it is opened, every record on demand. A complete record whose file has gone becomes missingFile.
class RecordsMediaCheck {
public:
    explicit RecordsMediaCheck(RecordsNotifier& records);

    // Whether the record is complete and its media file is there.
    QCoro::Task<bool> checkRecordMediaAvailable(QString id);
    // Re-checks the media of every complete record, in batches of 16; a call during a check gets that
    // check, a call within 5 s of the last start (monotonic clock) returns at once.
    QCoro::Task<void> verifyRecordFilesExist();

private:
    QCoro::Task<void> runMediaCheck(Completion done);

    RecordsNotifier& records_;
    std::optional<Completion> pendingCheck_;
    QElapsedTimer lastCheck_;
};
