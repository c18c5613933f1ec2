/*
 * Sends captured photos and videos to a peer, artifact by artifact, under the lease of their
 * session. A capture is checked, optionally copied into the own records and described in a
 * manifest file before a job for it enters `outgoingTransfers_` and its id the session's queue.
 * One send loop per session takes ids from that queue and gives their jobs to the uploader; a
 * failed attempt goes back to the queue, to the status poll, or ends for good. The job's
 * `completed` and `canceled` flags tell loops, cancellation and session end what has already been
 * settled. Coroutines copy `alive_` before they wait and test it afterwards, because the sender
 * can be destroyed meanwhile.
 */
#include "captures/send/ArtifactSender.h"

#include "captures/Loggers.h"
#include "captures/media/CaptureFileWorkers.h"
#include "captures/records/CaptureTempFolder.h"
#include "captures/send/TransferErrorCode.h"
#include "captures/send/TransferManifestFile.h"
#include "core/ConsoleLog.h"
#include "core/ControlCharacters.h"
#include "core/DeleteFileIfExists.h"
#include "core/async/WorkerTask.h"
#include "core/log/ProfileTrace.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"

#include <QCoro/QCoroFuture>
#include <QDir>

namespace {

// Serves two ends: the code of the 401 thrown when the sender or its lease is gone, and the reason
// reported for jobs that the end of their session cuts off.
const QString expiredCode = QStringLiteral("transfer-expired");
// Reported for a failed attempt whose error carries no transfer code of its own.
const QString notReadyCode = QStringLiteral("artifact-not-ready");

// Describes one file for the manifest. Without `withDuration` the duration stays empty even if the
// capture has one, which is how a poster is described.
ArtifactContent contentOf(const CaptureResult& capture, const QString& contentType, bool withDuration) {
    return ArtifactContent{.contentType = contentType,
                           .sizeBytes = capture.sizeBytes,
                           .sha256 = capture.sha256,
                           .width = capture.width,
                           .height = capture.height,
                           .durationMs = withDuration ? capture.durationMs : std::nullopt};
}

// The manifest of the capture, read back through the strict reader so that a capture that breaks a
// bound never leaves this computer.
ArtifactManifest buildManifest(const CapturedArtifact& artifact) {
    // Every kind other than photo is declared as MP4 video.
    const bool photo = artifact.kind == RecordKind::photo;
    ArtifactManifest built{
        .artifactId = artifact.artifactId,
        .kind = artifact.kind,
        .quality = artifact.quality,
        .capturedAt = artifact.capturedAt.toUtc(),
        .media = contentOf(artifact.capture,
                           photo ? QStringLiteral("image/jpeg") : QStringLiteral("video/mp4"), true),
        .poster = std::nullopt};
    if (artifact.capture.poster)
        built.poster = contentOf(*artifact.capture.poster, QStringLiteral("image/jpeg"), false);
    return parseArtifactManifest(readJsonValue(artifactManifestToJson(built)));
}

// Deletes a working file; a failure is only logged, under `what`.
void deleteLoggingFailure(const std::optional<QString>& path, const QString& what) {
    // Callers are cleaning up, some while another error is on its way; an exception from here
    // would replace that error or leave the remaining files untouched.
    try {
        deleteFileIfExists(path);
    } catch (const std::exception& error) {
        qCWarning(logArtifactTransfer).noquote() << withError(what, QString::fromUtf8(error.what()));
    }
}

} // namespace

// The uploader and the poll share transfers, context and pins but talk through separate clients.
// `dependencies` is read by several initializers, so none of them may move from it.
ArtifactSender::ArtifactSender(Dependencies dependencies)
    : transfers_(dependencies.transfers)
    , context_(dependencies.context)
    , timings_(dependencies.timings)
    , uploader_({.transfers = dependencies.transfers,
                 .context = dependencies.context,
                 .client = dependencies.transferClient,
                 .pins = dependencies.pins,
                 .profiling = dependencies.profiling,
                 .progressInterval = dependencies.timings.progressInterval})
    , poll_({.sender = *this,
             .transfers = dependencies.transfers,
             .context = dependencies.context,
             .client = dependencies.statusClient,
             .pins = dependencies.pins,
             .period = dependencies.timings.pollPeriod}) {}

// Suspended coroutines share this flag through their own copies, so it outlives the sender and
// tells them on waking not to touch its members.
ArtifactSender::~ArtifactSender() {
    *alive_ = false;
}

// Expects the finished key, not the two ids. An unknown key yields a null job and so no facts;
// otherwise the facts are copied and stay valid when the job is dropped.
std::optional<TransferJobFacts> ArtifactSender::transferJobFacts(const QString& artifactKey) const {
    const Job job = outgoingTransfers_.value(artifactKey);
    if (!job)
        return std::nullopt;
    TransferJobFacts facts;
    facts.device = job->peer.alias;
    facts.kind = job->manifest.kind;
    facts.fileBytes = job->manifest.media.sizeBytes;
    return facts;
}

// Null when there is no such job. Jobs that completed or were canceled are still found until their
// session ends, and the returned pointer keeps the job alive after that.
std::shared_ptr<const OutgoingArtifactTransfer> ArtifactSender::jobOf(const QString& sessionId,
                                                                      const QString& artifactId) const {
    return outgoingTransfers_.value(artifactKey(sessionId, artifactId));
}

bool ArtifactSender::isPolling(const QString& sessionId, const QString& artifactId) const {
    return poll_.isPolling(artifactKey(sessionId, artifactId));
}

// Completes once the artifact is queued, not once it has arrived; what happens later is told
// through `progress`. Errors of the preparation reach the caller.
QCoro::Task<void> ArtifactSender::handOffCapturedArtifact(CapturedArtifact artifact,
                                                          ArtifactProgressCallback progress) {
    co_await prepareOutgoingArtifact(std::move(artifact), std::move(progress));
}

// The lease must be one for sending, and it must have reserved this very artifact; either mismatch
// gives the same 401. It is asked at the start and again after the waits, since a lease can end in
// between.
void ArtifactSender::requireSendingLease(const CapturedArtifact& artifact) const {
    const ArtifactTransferLease lease = transfers_.requireLease(artifact.sessionId);
    if (lease.role != ArtifactTransferLeaseRole::sendingCapture ||
        !lease.reservedArtifactIds.contains(artifact.artifactId))
        throw ApiError(401, expiredCode);
}

// The checks that need no waiting come first, so a refused capture is neither copied nor written
// about. The job is created as the last step: a failure in any earlier one leaves nothing in the
// queue.
QCoro::Task<void> ArtifactSender::prepareOutgoingArtifact(CapturedArtifact artifact,
                                                          ArtifactProgressCallback onProgress) {
    requireSendingLease(artifact);
    const ArtifactManifest manifest = buildManifest(artifact);
    const CaptureTempFolder captureTemp(context_.captureTempDirectory());
    captureTemp.requireCaptureTempFile(artifact.capture.path);
    if (artifact.capture.poster)
        captureTemp.requireCaptureTempFile(artifact.capture.poster->path);
    const SentFiles files = co_await keepLocalCopy(artifact);
    const QString manifestPath = co_await writeManifest(artifact, manifest, files);
    queueArtifact(artifact, manifest, files, manifestPath, std::move(onProgress));
}

// Decides which files the transfer reads. If no copy is wanted or copying fails, these are the
// capture's own files; after a successful copy they are the copy's files, marked `keptLocally` so
// that the end of the transfer does not delete them.
QCoro::Task<ArtifactSender::SentFiles> ArtifactSender::keepLocalCopy(CapturedArtifact artifact) {
    SentFiles files{.mediaPath = artifact.capture.path,
                    .posterPath = artifact.capture.poster ? std::optional(artifact.capture.poster->path)
                                                          : std::nullopt};
    if (!context_.keepLocalCopies())
        co_return files;
    // Copied before waiting: `alive_` itself is gone if the sender is destroyed during the copy.
    const std::shared_ptr<bool> alive = alive_;
    std::optional<LocalCopyResult> copied;
    try {
        copied = co_await context_.copyCaptureIntoOwnRecords(artifact.artifactId, artifact.capturedAt,
                                                             artifact.kind, artifact.capture,
                                                             artifact.quality, artifact.webcamName);
    } catch (...) {
        // The transfer goes on from the capture files; the copy's failure is only logged.
        qCWarning(logArtifactTransfer).noquote() << withError(
            QStringLiteral("Keeping a local copy of artifact %1 failed").arg(artifact.artifactId),
            errorText(std::current_exception()));
    }
    // Tested after both outcomes of the copy, before the capture files are deleted or handed on
    // for a sender that has gone.
    if (!*alive)
        throw ApiError(401, expiredCode);
    if (!copied)
        co_return files;
    // The transfer now reads the copy, so the capture files have served. Failing to delete them
    // does not stop it.
    try {
        deleteFileIfExists(files.posterPath);
        deleteFileIfExists(files.mediaPath);
    } catch (const std::exception& error) {
        qCWarning(logArtifactTransfer).noquote()
            << withError(QStringLiteral("Deleting a copied capture failed"), QString::fromUtf8(error.what()));
    }
    co_return SentFiles{
        .mediaPath = copied->mediaPath, .posterPath = copied->posterPath, .keptLocally = true};
}

QCoro::Task<QString> ArtifactSender::writeManifest(CapturedArtifact artifact, ArtifactManifest manifest,
                                                   SentFiles files) {
    const std::shared_ptr<bool> alive = alive_;
    // An artifact with id `a1` gets `a1.manifest.json`. The name depends on the artifact alone, so
    // handing the same one over again writes to the same path.
    const QString manifestPath = QDir(context_.captureTempDirectory())
                                     .filePath(artifact.artifactId + QStringLiteral(".manifest.json"));
    // The manifest is flushed to disk, which on a busy disk takes longer than a frame: a worker
    // writes it.
    QFuture<void> writing =
        runInWorker(&captureFileWorkers(),
                    [manifest, manifestPath, mediaPath = files.mediaPath, posterPath = files.posterPath,
                     sessionId = artifact.sessionId, now = transfers_.now()] {
                        writeTransferManifest(manifest, manifestPath, mediaPath, posterPath, sessionId, now);
                    });
    co_await writing;
    // The sender or the lease may have ended during the copy or the write: a job queued now would never
    // be ended by anyone, so none is, and its manifest goes.
    try {
        if (!*alive)
            throw ApiError(401, expiredCode);
        // Reads members, so it has to follow the test of `alive`.
        requireSendingLease(artifact);
    } catch (...) {
        // Logs its own failure instead of throwing, so the rethrow below passes on the original
        // error.
        deleteLoggingFailure(manifestPath, QStringLiteral("Deleting a transfer manifest failed"));
        throw;
    }
    co_return manifestPath;
}

// Turns the prepared files into a job, announces it and makes sure a loop is running. The job must
// be in the map before the loop starts, because the loop finds it there by key.
void ArtifactSender::queueArtifact(const CapturedArtifact& artifact, const ArtifactManifest& manifest,
                                   const SentFiles& files, const QString& manifestPath,
                                   ArtifactProgressCallback onProgress) {
    const Job job = std::make_shared<OutgoingArtifactTransfer>();
    job->sessionId = artifact.sessionId;
    job->pairId = artifact.pairId;
    job->peer = artifact.controller;
    job->manifest = manifest;
    job->mediaPath = files.mediaPath;
    job->posterPath = files.posterPath;
    job->manifestPath = manifestPath;
    job->keptLocally = files.keptLocally;
    // A missing callback becomes one that does nothing, so the later steps can call it without
    // testing.
    job->onProgress = onProgress ? std::move(onProgress) : [](auto...) {};
    const QString key = artifactKey(artifact.sessionId, artifact.artifactId);
    // The same artifact was handed over before. Its old job is stopped so that a running attempt
    // is not retried, but its files stay: the new job's manifest lies at the same path.
    if (const Job earlier = outgoingTransfers_.value(key)) {
        earlier->canceled = true;
        earlier->cancelToken->cancel();
        poll_.stop(key);
    }
    outgoingTransfers_.insert(key, job);
    QStringList& queue = sendQueues_[artifact.sessionId];
    // An id still waiting from the earlier job is enough: the loop looks the job up when it takes
    // the id, and then finds the new one.
    if (!queue.contains(artifact.artifactId))
        queue.append(artifact.artifactId);
    // Announced before the loop starts. The loop's coroutine runs at once up to its first wait,
    // and could otherwise report a later state ahead of this one.
    transfers_.setArtifactTransferStatus(artifact.sessionId, artifact.artifactId, true,
                                         ArtifactTransferStatus::awaitingTransfer, std::nullopt, std::nullopt,
                                         true);
    job->onProgress(ArtifactTransferStatus::awaitingTransfer, 0.0, true, std::nullopt);
    startSendLoop(artifact.sessionId);
}

// Keeps a session to one loop at a time. When one is running nothing needs to be done, since it
// looks at the queue again after each artifact.
void ArtifactSender::startSendLoop(const QString& sessionId) {
    if (runningSendLoops_.contains(sessionId))
        return;
    // The marks are set before the coroutine is called: it may finish without ever waiting, and
    // would then remove marks not yet made.
    runningSendLoops_.insert(sessionId);
    const quint64 loop = ++loopCount_;
    const Completion done;
    sendLoopCompletions_.insert(sessionId, {loop, done});
    runSendLoop(sessionId, loop, done);
}

// Wraps the queue's work so that no exception escapes; nobody awaits this task.
QCoro::Task<void> ArtifactSender::runSendLoop(QString sessionId, quint64 loop, Completion done) {
    const std::shared_ptr<bool> alive = alive_;
    try {
        co_await runSendQueue(sessionId);
    } catch (...) {
        qCInfo(logArtifactTransfer).noquote()
            << withError(QStringLiteral("The send loop of session %1 stopped").arg(sessionId),
                         errorText(std::current_exception()));
    }
    // Completed after success and failure alike, and before `alive` is tested, because
    // `endSessionTransfers` may be waiting for it. `done` is the coroutine's own copy and needs no
    // sender.
    done.complete();
    if (!*alive)
        co_return;
    runningSendLoops_.remove(sessionId);
    const auto current = sendLoopCompletions_.constFind(sessionId);
    // A later loop may have stored its own completion by now. If loop 3 ends while the entry says
    // 4, the entry stays, so that whoever ends the session waits for loop 4.
    if (current != sendLoopCompletions_.cend() && current->first == loop)
        sendLoopCompletions_.remove(sessionId);
    // Ids can be left over when an exception stopped the loop. A round takes its id out before it
    // can throw, so restarting does not meet the same entry forever.
    if (!sendQueues_.value(sessionId).isEmpty())
        startSendLoop(sessionId);
}

// Sends one artifact at a time in queue order. An exception from `handleFailedAttempt` leaves this
// coroutine and ends the loop.
QCoro::Task<void> ArtifactSender::runSendQueue(QString sessionId) {
    const std::shared_ptr<bool> alive = alive_;
    // The queue is looked up afresh each round: it may be removed while an attempt is awaited, and
    // a reference kept across the wait would dangle.
    while (sendQueues_.contains(sessionId) && !sendQueues_[sessionId].isEmpty()) {
        const QString artifactId = sendQueues_[sessionId].takeFirst();
        const Job job = outgoingTransfers_.value(artifactKey(sessionId, artifactId));
        // Canceling or completing a job does not always take its id out of the queue, so stale ids
        // are passed over here.
        if (!job || job->completed || job->canceled)
            continue;
        // Counts over the job's whole life, unlike `failures`, which a requested resend sets back
        // to 0. The first attempt after a resend is therefore still traced as a retry.
        job->sendAttempts += 1;
        const std::shared_ptr<ProfileTrace> trace = artifactTrace(job, QStringLiteral("attempt"));
        trace->event(job->sendAttempts == 1 ? QStringLiteral("starting") : QStringLiteral("retry-started"),
                     {{QStringLiteral("attempt"), job->sendAttempts}});
        // Kept for after the handler, because C++ allows no `co_await` inside a catch block and
        // the handling of a failure has to wait.
        std::exception_ptr failure;
        try {
            co_await uploader_.sendArtifact(job);
            completeArtifact(job);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive)
            co_return;
        if (!failure) {
            if (!trace->finished())
                trace->finish(QStringLiteral("completed"), {{QStringLiteral("receiverAcknowledged"), true}});
            continue;
        }
        const std::optional<QString> code = transferErrorCode(failure);
        if (!trace->finished())
            trace->finish(job->completed  ? QStringLiteral("completed")
                          : job->canceled ? QStringLiteral("canceled")
                                          : QStringLiteral("failed"),
                          {{QStringLiteral("reason"), code.value_or(failureTypeName(failure))}});
        // `failures` is raised later, in `handleFailedAttempt`, hence the 1 added here. Control
        // characters in the error text are escaped to keep them out of the log.
        qCWarning(logArtifactTransfer).noquote() << withError(
            QStringLiteral("Sending artifact %1 failed (attempt %2)").arg(artifactId).arg(job->failures + 1),
            escapeControlCharacters(errorText(failure)));
        // A canceled job has had its end reported elsewhere. A completed one failed after
        // `completeArtifact` had marked it, for instance in its callback; the file has arrived, so
        // it is not sent again.
        if (job->completed || job->canceled)
            continue;
        const bool goOn = co_await handleFailedAttempt(job, code);
        if (!goOn)
            co_return;
    }
}

// Chooses what follows a failure: another automatic attempt, the status poll once those are used
// up, or a final end. Returns false when the sender went away during the wait, which stops the
// loop.
QCoro::Task<bool> ArtifactSender::handleFailedAttempt(Job job, std::optional<QString> code) {
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    job->failures += 1;
    // Without a valid lease the loop stops here: the lease's expiry reports the artifact failed.
    transfers_.requireLease(sessionId);
    // A failure without a code also compares unequal, so unknown errors count as worth retrying.
    const bool retryAvailable = code != QStringLiteral("invalid-media");
    // `failures` already includes this one. With a limit of 3, the first and second failure lead
    // to another attempt and the third does not.
    const bool automaticRetry = retryAvailable && job->failures < maxAttempts;
    const QString reported = code.value_or(notReadyCode);
    const ArtifactTransferStatus status =
        automaticRetry ? ArtifactTransferStatus::awaitingTransfer : ArtifactTransferStatus::failed;
    transfers_.setArtifactTransferStatus(sessionId, artifactId, retryAvailable, status, std::nullopt,
                                         reported);
    job->onProgress(status, job->progress, retryAvailable, reported);
    if (automaticRetry) {
        // The whole queue of the session waits, and the artifact then goes behind it.
        const std::shared_ptr<bool> alive = alive_;
        const Completion disposed = disposed_;
        // Waits on the disposal rather than on a plain timer, so that disposing the sender ends
        // the delay early.
        co_await disposed.waitWithin(int(timings_.retryDelay.count()));
        if (!*alive || disposed.isDone())
            co_return false;
        // Uses `find` because `[]` would bring back a queue that the end of the session removed
        // during the wait. A resend may have queued the id meanwhile, so it is not added twice. If
        // A fails with B and C waiting, the order becomes B, C, A.
        const auto queue = sendQueues_.find(sessionId);
        if (queue != sendQueues_.end() && !job->canceled && !queue->contains(artifactId))
            queue->append(artifactId);
    } else if (retryAvailable) {
        // The job is reported as failed but stays in the map, so `requestResend` can still queue
        // it.
        poll_.scheduleStatusPoll(job);
    } else {
        // A final failure frees its place among the lease's active transfers.
        transfers_.removeActiveArtifact(sessionId, artifactId);
    }
    co_return true;
}

// The attempt number is added for the attempt scope alone; traces of the whole artifact go without
// it.
std::shared_ptr<ProfileTrace> ArtifactSender::artifactTrace(const Job& job, const QString& scope) const {
    TraceFields fields{{QStringLiteral("scope"), scope},
                       {QStringLiteral("session"), job->sessionId},
                       {QStringLiteral("artifact"), job->manifest.artifactId},
                       {QStringLiteral("direction"), QStringLiteral("send")}};
    if (scope == QStringLiteral("attempt"))
        fields.append({QStringLiteral("attempt"), job->sendAttempts});
    return transfers_.createTransferTrace(fields);
}

void ArtifactSender::completeArtifact(const Job& job) {
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    // Set before anything is reported: from here `endCanceledArtifact` returns early, and an error
    // in the steps below no longer counts as a failed attempt.
    job->completed = true;
    poll_.stop(artifactKey(sessionId, artifactId));
    job->progress = 1.0;
    transfers_.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::complete, 1.0,
                                         std::nullopt, true);
    job->onProgress(ArtifactTransferStatus::complete, 1.0, false, std::nullopt);
    transfers_.removeActiveArtifact(sessionId, artifactId);
    // With a local copy the job's paths lead to that copy, so just the manifest is deleted.
    deleteWorkingFiles(job, !job->keptLocally);
}

// The manifest goes in every case, poster and media if `captureFiles` says so. Each path is tried
// separately, so one failure does not keep the others from being deleted.
void ArtifactSender::deleteWorkingFiles(const Job& job, bool captureFiles) {
    QList<std::optional<QString>> paths;
    if (captureFiles)
        paths << job->posterPath << std::optional(job->mediaPath);
    paths << std::optional(job->manifestPath);
    for (const std::optional<QString>& path : paths)
        deleteLoggingFailure(
            path,
            QStringLiteral("Deleting a working file of artifact %1 failed").arg(job->manifest.artifactId));
}

// Ends a job as canceled, at most once: a job that is already completed or canceled has its poll
// stopped and is otherwise left as it is.
void ArtifactSender::endCanceledArtifact(const Job& job) {
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    poll_.stop(artifactKey(sessionId, artifactId));
    if (job->completed || job->canceled)
        return;
    // Flagged before the token is canceled, so that an attempt woken by the token already finds
    // the job canceled and is not retried.
    job->canceled = true;
    job->cancelToken->cancel();
    // Tested first because `[]` would create an empty queue for a session that has none.
    if (sendQueues_.contains(sessionId))
        sendQueues_[sessionId].removeAll(artifactId);
    transfers_.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::canceled,
                                         std::nullopt, std::nullopt, true);
    job->onProgress(ArtifactTransferStatus::canceled, job->progress, false, std::nullopt);
    transfers_.removeActiveArtifact(sessionId, artifactId);
    deleteWorkingFiles(job, !job->keptLocally);
}

// Queues a job again on request; one that is unknown or already ended gives a 404.
void ArtifactSender::requestResend(const QString& sessionId, const QString& artifactId) {
    const Job job = outgoingTransfers_.value(artifactKey(sessionId, artifactId));
    if (!job || job->completed || job->canceled)
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    artifactTrace(job, QStringLiteral("artifact"))->event(QStringLiteral("retry-requested"));
    // Gives the job its full number of automatic attempts again.
    job->failures = 0;
    poll_.stop(artifactKey(sessionId, artifactId));
    QStringList& queue = sendQueues_[sessionId];
    // A running attempt has already taken its id out, so the id is added even then. If that
    // attempt succeeds, the loop passes over the extra entry because the job is completed.
    if (!queue.contains(artifactId))
        queue.append(artifactId);
    startSendLoop(sessionId);
}

// Withdraws the session's work first, then waits for its loop, and only afterwards reports the
// jobs that did not finish. Without the wait, files could be deleted while an attempt is still
// using them.
QCoro::Task<void> ArtifactSender::endSessionTransfers(QString sessionId) {
    const std::shared_ptr<bool> alive = alive_;
    // The colon belongs to the comparison: `s1:` matches `s1:a` but not `s10:a`.
    const QString prefix = sessionId + QLatin1Char(':');
    poll_.stopSession(sessionId);
    sendQueues_.remove(sessionId);
    QList<Job> ended;
    for (auto item = outgoingTransfers_.begin(); item != outgoingTransfers_.end();) {
        if (!item.key().startsWith(prefix)) {
            ++item;
            continue;
        }
        const Job job = item.value();
        item = outgoingTransfers_.erase(item);
        // A job that the controller canceled has had its end already.
        if (!job->completed && !job->canceled)
            ended.append(job);
        job->canceled = true;
        job->cancelToken->cancel();
    }
    const auto loop = sendLoopCompletions_.constFind(sessionId);
    if (loop != sendLoopCompletions_.cend()) {
        // Copied out of the map, since the finishing loop removes its entry and `loop` would then
        // point nowhere.
        const Completion done = loop->second;
        co_await done.wait();
        if (!*alive)
            co_return;
    }
    // The attempt under way may have succeeded despite the cancellation; such a job has reported
    // its end and is left alone.
    for (const Job& job : ended)
        if (!job->completed)
            cancelOutgoingTransfer(job);
    runningSendLoops_.remove(sessionId);
}

// Reports the job as failed with the expiry code, not as canceled: the session ended under it,
// nobody called it off. The manifest goes, and the capture files too unless they are the local
// copy.
void ArtifactSender::cancelOutgoingTransfer(const Job& job) {
    artifactTrace(job, QStringLiteral("artifact"))
        ->finish(QStringLiteral("failed"), {{QStringLiteral("reason"), expiredCode}});
    job->canceled = true;
    job->onProgress(ArtifactTransferStatus::failed, job->progress, false, expiredCode);
    deleteWorkingFiles(job, !job->keptLocally);
}

// Stops everything without waiting, reporting progress or deleting files. Completing `disposed_`
// wakes loops that sit in a retry delay; a running attempt keeps its job through its own pointer,
// and its loop ends when it finds the queue gone.
void ArtifactSender::disposeTransfers() {
    disposed_.complete();
    poll_.stopAll();
    for (const Job& job : std::as_const(outgoingTransfers_)) {
        job->canceled = true;
        job->cancelToken->cancel();
    }
    outgoingTransfers_.clear();
    sendQueues_.clear();
    runningSendLoops_.clear();
    sendLoopCompletions_.clear();
}
