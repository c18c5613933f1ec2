/*
 * Decides which actions a record offers and carries them out: opening, saving, sharing, deleting,
 * and retrying or canceling its transfer. The file actions first check that the media is still
 * available, then ask the user where needed, do the work and report the outcome through
 * services_.showMessage. Transfer actions find their session by looking for the record's id in the
 * current leases. Since the user or the store can take any time during a co_await, state that
 * matters afterwards is looked up again.
 */
#include "ui/records/RecordActions.h"

#include "captures/media/FileSha256.h"
#include "captures/records/ExportNames.h"
#include "captures/transfer/MoveFileOnto.h"
#include "core/ConsoleLog.h"
#include "core/ControlCharacters.h"
#include "core/wire/ApiError.h"
#include "i18n/Translations.h"
#include "ui/Loggers.h"
#include "ui/records/RecordTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <limits>

namespace {

// The name of the folder that holds the path, as the success message shows it.
QString folderNameOf(const QString& folder) {
    // A root folder has no last name part, so "/" is shown as it is, while "/media/Pictures"
    // becomes "Pictures".
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

// The error code of a refused command, safe to show: a peer chose it.
QString shownCode(const ApiError& error) {
    return withoutControlCharacters(error.code(), 64);
}

} // namespace

RecordActions::RecordActions(RecordsNotifier& store, RecordServices& services, std::function<Instant()> now)
    : store_(store)
    , services_(services)
    , now_(std::move(now)) {}

// Finds the first lease in which this computer is the receiving side and which lists the record's
// id among its transfers. The result is a copy, a snapshot that does not follow later changes of
// the lease.
std::optional<ArtifactTransferLease> RecordActions::receivingLeaseForRecord(const RecordEntry& record) const {
    for (const ArtifactTransferLease& lease : services_.leases())
        if (lease.role == ArtifactTransferLeaseRole::receivingController &&
            lease.transfers.contains(record.id))
            return lease;
    return std::nullopt;
}

// Record and lease must agree: the record has failed, its transfer has failed with a retry still
// available, and the lease has not run out. A lease without expiresAt has no time limit; one that
// expires exactly now counts as expired.
bool RecordActions::canRetryRecordTransfer(const RecordEntry& record) const {
    if (record.status != RecordStatus::failed)
        return false;
    const std::optional<ArtifactTransferLease> lease = receivingLeaseForRecord(record);
    if (!lease)
        return false;
    const ArtifactTransferState state = lease->transfers.value(record.id);
    return state.status == ArtifactTransferStatus::failed && state.retryAvailable &&
           (!lease->expiresAt || *lease->expiresAt > now_());
}

// Covers records whose file is still expected. The record can lag behind its transfer, so a
// transfer already complete or canceled is ruled out even while the record says transferring.
// Unlike a retry, this does not look at the lease's expiry.
bool RecordActions::canCancelRecordTransfer(const RecordEntry& record) const {
    if (record.status != RecordStatus::awaitingTransfer && record.status != RecordStatus::transferring)
        return false;
    const std::optional<ArtifactTransferLease> lease = receivingLeaseForRecord(record);
    if (!lease)
        return false;
    const auto state = lease->transfers.constFind(record.id);
    return state != lease->transfers.constEnd() && state->status != ArtifactTransferStatus::complete &&
           state->status != ArtifactTransferStatus::canceled;
}

// Entries are appended in a fixed order. Retry and cancel exclude each other, since one needs a
// failed record and the other a waiting or transferring one.
QList<RecordMenuEntry> RecordActions::menuEntries(const RecordEntry& record) const {
    QList<RecordMenuEntry> entries;
    if (canRetryRecordTransfer(record))
        entries.append(RecordMenuEntry::retry);
    if (canCancelRecordTransfer(record))
        entries.append(RecordMenuEntry::cancelTransfer);
    if (hasCompleteMediaFile(record))
        entries.append({RecordMenuEntry::open, RecordMenuEntry::save, RecordMenuEntry::share});
    if (isTerminalRecord(record))
        entries.append(RecordMenuEntry::remove);
    return entries;
}

// The callers here dereference the result without a test, so they first put the record through
// availableRecordFiles.
std::optional<QString> RecordActions::recordMediaFile(const RecordEntry& record) const {
    if (!record.mediaFileName)
        return std::nullopt;
    return store_.folder().resolveRecordFile(*record.mediaFileName);
}

// Checks the records one after another and keeps their order. What comes back are the entries
// passed in, not fresh ones from the store.
QCoro::Task<QList<RecordEntry>> RecordActions::availableRecordFiles(QList<RecordEntry> records) {
    QList<RecordEntry> available;
    for (const RecordEntry& record : records) {
        QCoro::Task<bool> check = store_.checkRecordMediaAvailable(record.id);
        if (co_await check)
            available.append(record);
    }
    co_return available;
}

// A record without a complete file is ignored silently. One that should have its file but fails
// the check gets an error message, and so does a file that no program would open.
QCoro::Task<void> RecordActions::openRecord(RecordEntry record) {
    if (!hasCompleteMediaFile(record))
        co_return;
    QCoro::Task<QList<RecordEntry>> checking = availableRecordFiles({record});
    const QList<RecordEntry> available = co_await checking;
    if (available.isEmpty()) {
        services_.showMessage(true, text(TextKey::errorFileUnavailable), std::nullopt);
        co_return;
    }
    if (!services_.openPath(*recordMediaFile(record)))
        services_.showMessage(true, text(TextKey::errorNoProgramOpens, *record.mediaFileName), std::nullopt);
}

QCoro::Task<void> RecordActions::saveRecord(RecordEntry record) {
    QCoro::Task<QList<RecordEntry>> checking = availableRecordFiles({record});
    const QList<RecordEntry> available = co_await checking;
    if (available.isEmpty()) {
        services_.showMessage(true, text(TextKey::errorFileUnavailable), std::nullopt);
        co_return;
    }
    QCoro::Task<std::optional<QString>> choosing = services_.chooseSaveFile(*record.mediaFileName);
    const std::optional<QString> destination = co_await choosing;
    // No destination means the user left the dialog, which is no error and needs no message.
    if (!destination)
        co_return;
    // copyMediaFile logs the cause of a failure itself and returns only false, so the user sees a
    // general message.
    QCoro::Task<bool> copying = copyMediaFile(*recordMediaFile(record), *destination);
    if (!co_await copying) {
        services_.showMessage(true, text(TextKey::errorSaveFileFailed), std::nullopt);
        co_return;
    }
    const QString folder = QFileInfo(*destination).absolutePath();
    services_.showMessage(false, text(TextKey::noticeSavedTo, folderNameOf(folder)), folder);
}

// Returns false only when the user backs out, at the folder choice or at the overwrite question.
// True means the action ran its course, even if some copies failed or no selected file was
// available.
QCoro::Task<bool> RecordActions::saveRecords(QList<RecordEntry> selected) {
    QCoro::Task<QList<RecordEntry>> checking = availableRecordFiles(selected);
    const QList<RecordEntry> candidates = co_await checking;
    if (candidates.isEmpty())
        co_return true;
    QCoro::Task<std::optional<QString>> choosing = services_.chooseFolder();
    const std::optional<QString> folder = co_await choosing;
    if (!folder)
        co_return false;
    // Names already taken in the folder are gathered first, so the user is asked once for the
    // whole selection and before anything is copied.
    QStringList conflicts;
    for (const RecordEntry& record : candidates)
        if (QFileInfo::exists(QDir(*folder).filePath(*record.mediaFileName)))
            conflicts.append(*record.mediaFileName);
    bool overwrite = false;
    if (!conflicts.isEmpty()) {
        QCoro::Task<std::optional<bool>> asking = services_.confirmOverwrite(conflicts);
        // Three outcomes: no value abandons the save, while true and false both go on and are
        // handed to exportDestinationPath for each file. Without conflicts nobody is asked and
        // overwrite stays false.
        const std::optional<bool> answer = co_await asking;
        if (!answer)
            co_return false;
        overwrite = *answer;
    }
    int copied = 0, failed = 0;
    for (const RecordEntry& record : candidates) {
        bool done = false;
        // The try sits inside the loop so that one file whose destination can't be chosen counts
        // as failed and the rest are still copied.
        try {
            // Chosen right before its own copy, when the earlier copies of this run have already
            // finished, so the choice is made with those files in the folder.
            const QString destination = exportDestinationPath(*record.mediaFileName, overwrite, *folder);
            QCoro::Task<bool> copying = copyMediaFile(*recordMediaFile(record), destination);
            done = co_await copying;
        } catch (const std::exception& error) {
            qCWarning(logInterface).noquote()
                << withError(QStringLiteral("Could not choose where to save Record %1").arg(record.id),
                             QString::fromUtf8(error.what()));
        }
        if (done) {
            ++copied;
        } else {
            ++failed;
            // Shown once per failed file. The success notice needs zero failures: with three files
            // and one failure the user sees one error and no notice, though two files were saved.
            services_.showMessage(true, text(TextKey::errorSaveSelectedFailed), std::nullopt);
        }
    }
    if (copied > 0 && failed == 0) {
        const QString name = folderNameOf(*folder);
        services_.showMessage(false,
                              copied == 1 ? text(TextKey::noticeSavedTo, name)
                                          : text(TextKey::noticeSavedToCount, name, copied),
                              *folder);
    }
    co_return true;
}

QCoro::Task<void> RecordActions::shareRecord(RecordEntry record) {
    QCoro::Task<QList<RecordEntry>> checking = availableRecordFiles({record});
    const QList<RecordEntry> available = co_await checking;
    if (available.isEmpty()) {
        services_.showMessage(true, text(TextKey::errorFileUnavailable), std::nullopt);
        co_return;
    }
    QCoro::Task<bool> sharing = services_.shareFiles({*recordMediaFile(record)});
    if (!co_await sharing)
        services_.showMessage(true, text(TextKey::errorShareFileFailed), std::nullopt);
}

// Returns true on every path; a failed share is reported by message alone. Records whose file is
// unavailable are left out without a word.
QCoro::Task<bool> RecordActions::shareRecords(QList<RecordEntry> selected) {
    QCoro::Task<QList<RecordEntry>> checking = availableRecordFiles(selected);
    const QList<RecordEntry> candidates = co_await checking;
    if (candidates.isEmpty())
        co_return true;
    QStringList paths;
    for (const RecordEntry& record : candidates)
        paths.append(*recordMediaFile(record));
    QCoro::Task<bool> sharing = services_.shareFiles(paths);
    if (!co_await sharing)
        services_.showMessage(true, text(TextKey::errorShareSelectedFailed), std::nullopt);
    co_return true;
}

// Deletes without asking, so any confirmation has to come before this call. The store decides
// whether the record may go; if it skips it, the summary reports 0 deleted and the skipped count.
QCoro::Task<void> RecordActions::deleteRecord(RecordEntry record) {
    QCoro::Task<RecordsDeleteResult> deleting = store_.deleteFinishedRecords({record.id});
    const RecordsDeleteResult result = co_await deleting;
    if (result.deleted == 1)
        services_.showMessage(false, text(TextKey::noticeDeletedPermanently), std::nullopt);
    else
        services_.showMessage(true, text(TextKey::errorDeleteSummary, 0, result.skipped), std::nullopt);
}

// Returns false when nothing was selected or the user declined, and true once the store has been
// asked to delete.
QCoro::Task<bool> RecordActions::deleteRecords(QSet<QString> selected) {
    if (selected.isEmpty())
        co_return false;
    QCoro::Task<bool> asking =
        services_.confirm(text(TextKey::confirmDeleteSelected), text(TextKey::confirmCannotBeUndone));
    if (!co_await asking)
        co_return false;
    QCoro::Task<RecordsDeleteResult> deleting = store_.deleteFinishedRecords(selected);
    const RecordsDeleteResult result = co_await deleting;
    // A single skipped record turns the report into an error that carries both counts: of five
    // selected with two skipped, it says 3 deleted and 2 skipped.
    if (result.skipped > 0)
        services_.showMessage(true, text(TextKey::errorDeleteSummary, result.deleted, result.skipped),
                              std::nullopt);
    else if (result.deleted == 1)
        services_.showMessage(false, text(TextKey::noticeDeletedPermanently), std::nullopt);
    else
        services_.showMessage(false, text(TextKey::noticeDeletedPermanentlyCount, result.deleted),
                              std::nullopt);
    co_return true;
}

// Needs only a lease that lists the record and does not repeat the checks of
// canRetryRecordTransfer. A refusal with an error code is shown to the user; any other failure is
// only logged.
QCoro::Task<void> RecordActions::retryRecordTransfer(RecordEntry record) {
    const std::optional<ArtifactTransferLease> lease = receivingLeaseForRecord(record);
    if (!lease)
        co_return;
    try {
        QCoro::Task<void> retrying = services_.retryFailedDownload(lease->sessionId, record.id);
        co_await retrying;
    } catch (const ApiError& error) {
        services_.showMessage(true, text(TextKey::errorWebcamCommandFailed, shownCode(error)), std::nullopt);
    } catch (const std::exception& error) {
        qCWarning(logInterface).noquote()
            << withError(QStringLiteral("Retrying the transfer of Record %1 failed").arg(record.id),
                         QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> RecordActions::cancelRecordTransfer(RecordEntry record) {
    // Tested before the question, so the user is not asked about a transfer that can no longer be
    // canceled.
    if (!canCancelRecordTransfer(record))
        co_return;
    QCoro::Task<bool> asking = services_.confirm(text(TextKey::confirmCancelTransferTitle),
                                                 text(TextKey::confirmCancelTransferMessage));
    if (!co_await asking)
        co_return;
    // Looked up after the answer, because the lease may have gone while the question was open;
    // then there is nothing left to cancel.
    const std::optional<ArtifactTransferLease> lease = receivingLeaseForRecord(record);
    if (!lease)
        co_return;
    try {
        QCoro::Task<ArtifactTransferCancelResult> canceling =
            services_.cancelIncomingArtifact(lease->sessionId, record.id);
        const ArtifactTransferCancelResult result = co_await canceling;
        // Both results mean the transfer is canceled, whether by this call or before it, so the
        // pending artifact can be forgotten. After any other result it is kept.
        if (result == ArtifactTransferCancelResult::canceled ||
            result == ArtifactTransferCancelResult::alreadyCanceled)
            services_.forgetPendingArtifact(record.id);
    } catch (const ApiError& error) {
        services_.showMessage(true, text(TextKey::errorWebcamCommandFailed, shownCode(error)), std::nullopt);
    } catch (const std::exception& error) {
        qCWarning(logInterface).noquote()
            << withError(QStringLiteral("Canceling the transfer of Record %1 failed").arg(record.id),
                         QString::fromUtf8(error.what()));
    }
}

// Copies under a temporary name beside the destination and moves the result into place once it is
// whole, so a copy that breaks off does not leave a partial file under the final name. Exceptions
// are logged here and become false.
QCoro::Task<bool> RecordActions::copyMediaFile(QString source, QString destination) {
    // "clip.mp4" is written as "clip.mp4.", 32 hex digits and ".part". The random part keeps two
    // copies to the same destination from writing into one file.
    const QString part =
        destination + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
    try {
        // The largest qint64 as the limit lets a file of any size through. The returned hash is
        // not used here; awaiting the task serves to learn that the copy finished or threw.
        QCoro::Task<HashedCopy> copying =
            copyFileWithSha256InWorker(source, part, std::numeric_limits<qint64>::max());
        co_await copying;
        moveFileOnto(part, destination);
        co_return true;
    } catch (const std::exception& error) {
        qCWarning(logInterface).noquote() << withError(
            QStringLiteral("Could not save a copy to %1").arg(destination), QString::fromUtf8(error.what()));
    }
    // Reached only after an exception. The temporary file may never have been created, so the
    // result of the removal is ignored.
    QFile::remove(part);
    co_return false;
}
