/*
 * Checks that the media files of complete records exist and has the store mark those that are
 * gone. verifyRecordFilesExist shares one running check among its callers through a Completion,
 * and runMediaCheck passes the ids in batches to checkRecordMediaAvailable. Both of these
 * coroutines wait for the store to be ready, and look at a QPointer to it after waiting before
 * they use it again.
 */
#include "captures/records/RecordsMediaCheck.h"

#include "captures/records/RecordsNotifier.h"

#include <QCoroTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr qint64 checkIntervalMs = 5'000;
constexpr int batchSize = 16;

QCoro::Task<void> done() {
    co_return;
}

} // namespace

RecordsMediaCheck::RecordsMediaCheck(RecordsNotifier& records)
    : records_(records) {}

QCoro::Task<bool> RecordsMediaCheck::checkRecordMediaAvailable(QString id) {
    // The store owns this check: once it is gone, so is the check.
    const QPointer<RecordsNotifier> self(&records_);
    co_await records_.ready();
    if (!self)
        co_return false;
    const RecordEntry* found = records_.findRecord(id);
    if (!found)
        co_return false;
    // Copied because the pointer leads into the store's list, which may change during the wait
    // below.
    const RecordEntry entry = *found;
    if (entry.status != RecordStatus::complete || !entry.mediaFileName)
        co_return false;
    const bool exists = records_.folder().recordFileExists(*entry.mediaFileName);
    if (!exists) {
        QCoro::Task<void> update = records_.markRecordFileMissing(id, entry);
        co_await update;
        if (!self)
            co_return false;
    }
    // Still the entry checked: it may have changed while the update waited.
    const RecordEntry* now = records_.findRecord(id);
    const bool available = exists && now && *now == entry;
    co_return available;
}

QCoro::Task<void> RecordsMediaCheck::verifyRecordFilesExist() {
    if (pendingCheck_)
        return pendingCheck_->wait();
    // The time counts from the start of the last check, so after one that took 6 s the next may
    // start at once.
    if (lastCheck_.isValid() && lastCheck_.elapsed() < checkIntervalMs)
        return done();
    lastCheck_.start();
    pendingCheck_ = Completion();
    const Completion check = *pendingCheck_;
    runMediaCheck(check);
    return check.wait();
}

QCoro::Task<void> RecordsMediaCheck::runMediaCheck(Completion finished) {
    const QPointer<RecordsNotifier> self(&records_);
    try {
        co_await records_.ready();
        if (!self)
            co_return;
        QList<QString> ids;
        for (const RecordEntry& entry : records_.state())
            if (entry.status == RecordStatus::complete)
                ids.append(entry.id);
        for (qsizetype start = 0; start < ids.size() && self && !records_.isDisposed(); start += batchSize) {
            std::vector<QCoro::Task<bool>> checks;
            // The whole batch is started before the first check is awaited; 40 ids give batches of
            // 16, 16 and 8.
            for (qsizetype i = start; i < std::min<qsizetype>(start + batchSize, ids.size()); ++i)
                checks.push_back(checkRecordMediaAvailable(ids.at(i)));
            for (QCoro::Task<bool>& check : checks)
                co_await check;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        // Cleared before the waiters are released, so that a new call does not join a finished
        // check.
        if (self)
            pendingCheck_.reset();
        finished.complete();
    } catch (...) {
        if (self)
            pendingCheck_.reset();
        finished.fail(std::current_exception());
    }
}
