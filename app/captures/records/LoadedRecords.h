#pragma once

#include "captures/records/RecordEntry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

// What the records store's start-up reads off the event thread: the records reconciled with the folder
// (canceled ones dropped, open ones failed, complete ones whose media file is gone marked missing), what
// that changed, the posters the records name, how many interrupted uploads it deleted, and the records'
// positions by id; or the error that ended it.
struct LoadedRecords {
    QList<RecordEntry> entries;
    bool hadErrors = false;
    QList<RecordEntry> changed;
    QStringList dropped;
    int expired = 0;
    int missing = 0;
    QSet<QString> posters;
    int staleUploads = 0;
    QHash<QString, int> positionById;
    std::exception_ptr error;

    // Reads the index and lists the records folder on a pool thread, which gets only the folder's path
    // and shares nothing else; the event thread is left to write what changed and to publish.
    static QFuture<std::shared_ptr<LoadedRecords>> readOnWorker(const QString& recordsDirectory);
};
