#include "captures/send/ArtifactSender.h"

#include "captures/Loggers.h"
#include "captures/media/CaptureFileWorkers.h"
#include "captures/records/CaptureTempFolder.h"
#include "captures/send/PeerReplyError.h"
#include "captures/send/TimedFileStream.h"
#include "captures/send/TransferErrorCode.h"
#include "captures/send/TransferManifestFile.h"
#include "captures/transfer/ArtifactPrepareReply.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "captures/transfer/TransferStageTimer.h"
#include "core/ConsoleLog.h"
#include "core/ControlCharacters.h"
#include "core/DeleteFileIfExists.h"
#include "core/async/WorkerTask.h"
#include "core/log/ProfileTrace.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"

#include <QCoro/QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString expiredCode = QStringLiteral("transfer-expired");
const QString notReadyCode = QStringLiteral("artifact-not-ready");

QString artifactPath(const QString& sessionId, const QString& artifactId) {
    return controllerSessionPath(sessionId) + QStringLiteral("/artifacts/") + artifactId;
}

qint64 monotonicUs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1000;
}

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

PeerReply requireSuccess(const PeerReply& reply) {
    if (!reply.isSuccess())
        throw PeerReplyError(reply);
    return reply;
}

} // namespace

ArtifactSender::ArtifactSender(Dependencies dependencies)
    : transfers_(dependencies.transfers)
    , context_(dependencies.context)
    , transferClient_(dependencies.transferClient)
    , statusClient_(dependencies.statusClient)
    , pins_(dependencies.pins)
    , profiling_(dependencies.profiling)
    , timings_(dependencies.timings) {}

ArtifactSender::~ArtifactSender() {
    *alive_ = false;
}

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

std::shared_ptr<const OutgoingArtifactTransfer> ArtifactSender::jobOf(const QString& sessionId,
                                                                      const QString& artifactId) const {
    return outgoingTransfers_.value(artifactKey(sessionId, artifactId));
}

bool ArtifactSender::isPolling(const QString& sessionId, const QString& artifactId) const {
    return pollTimers_.contains(artifactKey(sessionId, artifactId));
}

bool ArtifactSender::hasValidLease(const QString& sessionId) const {
    const std::optional<ArtifactTransferLease> lease = transfers_.leaseOf(sessionId);
    return lease && !transfers_.isLeaseExpired(*lease);
}

QCoro::Task<void> ArtifactSender::handOffCapturedArtifact(CapturedArtifact artifact,
                                                          ArtifactProgressCallback progress) {
    co_await prepareOutgoingArtifact(std::move(artifact), std::move(progress));
}

QCoro::Task<void> ArtifactSender::prepareOutgoingArtifact(CapturedArtifact artifact,
                                                          ArtifactProgressCallback onProgress) {
    const auto requireSendingLease = [&] {
        const ArtifactTransferLease lease = transfers_.requireLease(artifact.sessionId);
        if (lease.role != ArtifactTransferLeaseRole::sendingCapture ||
            !lease.reservedArtifactIds.contains(artifact.artifactId))
            throw ApiError(401, expiredCode);
    };
    requireSendingLease();
    const std::shared_ptr<bool> alive = alive_;
    const ArtifactManifest manifest = buildManifest(artifact);
    const CaptureTempFolder captureTemp(context_.captureTempDirectory());
    captureTemp.requireCaptureTempFile(artifact.capture.path);
    if (artifact.capture.poster)
        captureTemp.requireCaptureTempFile(artifact.capture.poster->path);

    QString mediaPath = artifact.capture.path;
    std::optional<QString> posterPath =
        artifact.capture.poster ? std::optional(artifact.capture.poster->path) : std::nullopt;
    bool keptLocally = false;
    if (context_.keepLocalCopies()) {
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
        if (!*alive)
            throw ApiError(401, expiredCode);
        if (copied) {
            try {
                deleteFileIfExists(posterPath);
                deleteFileIfExists(mediaPath);
            } catch (const std::exception& error) {
                qCWarning(logArtifactTransfer).noquote() << withError(
                    QStringLiteral("Deleting a copied capture failed"), QString::fromUtf8(error.what()));
            }
            mediaPath = copied->mediaPath;
            posterPath = copied->posterPath;
            keptLocally = true;
        }
    }

    const QString manifestPath = QDir(context_.captureTempDirectory())
                                     .filePath(artifact.artifactId + QStringLiteral(".manifest.json"));
    // The manifest is flushed to disk, which on a busy disk takes longer than a frame: a worker
    // writes it.
    QFuture<void> writing = runInWorker(&captureFileWorkers(), [manifest, manifestPath, mediaPath, posterPath,
                                                                sessionId = artifact.sessionId,
                                                                now = transfers_.now()] {
        writeTransferManifest(manifest, manifestPath, mediaPath, posterPath, sessionId, now);
    });
    co_await writing;
    // The sender or the lease may have ended during the copy or the write: a job queued now would never
    // be ended by anyone, so none is, and its manifest goes.
    try {
        if (!*alive)
            throw ApiError(401, expiredCode);
        requireSendingLease();
    } catch (...) {
        try {
            deleteFileIfExists(manifestPath);
        } catch (const std::exception& error) {
            qCWarning(logArtifactTransfer).noquote() << withError(
                QStringLiteral("Deleting a transfer manifest failed"), QString::fromUtf8(error.what()));
        }
        throw;
    }

    const Job job = std::make_shared<OutgoingArtifactTransfer>();
    job->sessionId = artifact.sessionId;
    job->pairId = artifact.pairId;
    job->peer = artifact.controller;
    job->manifest = manifest;
    job->mediaPath = mediaPath;
    job->posterPath = posterPath;
    job->manifestPath = manifestPath;
    job->keptLocally = keptLocally;
    job->onProgress = onProgress ? std::move(onProgress) : [](auto...) {};
    const QString key = artifactKey(artifact.sessionId, artifact.artifactId);
    if (const Job earlier = outgoingTransfers_.value(key)) {
        earlier->canceled = true;
        earlier->cancelToken->cancel();
        dropPollTimer(key);
    }
    outgoingTransfers_.insert(key, job);
    QStringList& queue = sendQueues_[artifact.sessionId];
    if (!queue.contains(artifact.artifactId))
        queue.append(artifact.artifactId);
    transfers_.setArtifactTransferStatus(artifact.sessionId, artifact.artifactId, true,
                                         ArtifactTransferStatus::awaitingTransfer, std::nullopt, std::nullopt,
                                         true);
    job->onProgress(ArtifactTransferStatus::awaitingTransfer, 0.0, true, std::nullopt);
    startSendLoop(artifact.sessionId);
}

void ArtifactSender::startSendLoop(const QString& sessionId) {
    if (runningSendLoops_.contains(sessionId))
        return;
    runningSendLoops_.insert(sessionId);
    const quint64 loop = ++loopCount_;
    const Completion done;
    sendLoopCompletions_.insert(sessionId, {loop, done});
    runSendLoop(sessionId, loop, done);
}

QCoro::Task<void> ArtifactSender::runSendLoop(QString sessionId, quint64 loop, Completion done) {
    const std::shared_ptr<bool> alive = alive_;
    try {
        co_await runSendQueue(sessionId);
    } catch (...) {
        qCInfo(logArtifactTransfer).noquote()
            << withError(QStringLiteral("The send loop of session %1 stopped").arg(sessionId),
                         errorText(std::current_exception()));
    }
    done.complete();
    if (!*alive)
        co_return;
    runningSendLoops_.remove(sessionId);
    const auto current = sendLoopCompletions_.constFind(sessionId);
    if (current != sendLoopCompletions_.cend() && current->first == loop)
        sendLoopCompletions_.remove(sessionId);
    if (!sendQueues_.value(sessionId).isEmpty())
        startSendLoop(sessionId);
}

QCoro::Task<void> ArtifactSender::runSendQueue(QString sessionId) {
    const std::shared_ptr<bool> alive = alive_;
    while (sendQueues_.contains(sessionId) && !sendQueues_[sessionId].isEmpty()) {
        const QString artifactId = sendQueues_[sessionId].takeFirst();
        const Job job = outgoingTransfers_.value(artifactKey(sessionId, artifactId));
        if (!job || job->completed || job->canceled)
            continue;
        job->sendAttempts += 1;
        const std::shared_ptr<ProfileTrace> trace = artifactTrace(job, QStringLiteral("attempt"));
        trace->event(job->sendAttempts == 1 ? QStringLiteral("starting") : QStringLiteral("retry-started"),
                     {{QStringLiteral("attempt"), job->sendAttempts}});
        std::exception_ptr failure;
        try {
            co_await sendArtifact(job);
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
        qCWarning(logArtifactTransfer).noquote() << withError(
            QStringLiteral("Sending artifact %1 failed (attempt %2)").arg(artifactId).arg(job->failures + 1),
            escapeControlCharacters(errorText(failure)));
        if (job->completed || job->canceled)
            continue;
        job->failures += 1;
        // Without a valid lease the loop stops here: the lease's expiry reports the artifact failed.
        transfers_.requireLease(sessionId);
        const bool retryAvailable = code != QStringLiteral("invalid-media");
        const bool automaticRetry = retryAvailable && job->failures < maxAttempts;
        const QString reported = code.value_or(notReadyCode);
        const ArtifactTransferStatus status =
            automaticRetry ? ArtifactTransferStatus::awaitingTransfer : ArtifactTransferStatus::failed;
        transfers_.setArtifactTransferStatus(sessionId, artifactId, retryAvailable, status, std::nullopt,
                                             reported);
        job->onProgress(status, job->progress, retryAvailable, reported);
        if (automaticRetry) {
            // The whole queue of the session waits, and the artifact then goes behind it.
            const Completion disposed = disposed_;
            co_await disposed.waitWithin(int(timings_.retryDelay.count()));
            if (!*alive || disposed.isDone())
                co_return;
            const auto queue = sendQueues_.find(sessionId);
            if (queue != sendQueues_.end() && !job->canceled && !queue->contains(artifactId))
                queue->append(artifactId);
        } else if (retryAvailable) {
            scheduleStatusPoll(job);
        } else {
            // A final failure frees its place among the lease's active transfers.
            transfers_.removeActiveArtifact(sessionId, artifactId);
        }
    }
}

QList<QPair<QByteArray, QByteArray>> ArtifactSender::requestHeaders(const Job& job,
                                                                    const QString& leaseToken) const {
    return peerAuthHeaders(job->pairId, context_.ownFingerprint(), leaseToken);
}

void ArtifactSender::pinPeer(const Job& job) {
    pins_.addFingerprintPin(job->peer.fingerprint, job->peer.ip, job->peer.port);
}

std::shared_ptr<ProfileTrace> ArtifactSender::artifactTrace(const Job& job, const QString& scope) const {
    TraceFields fields{{QStringLiteral("scope"), scope},
                       {QStringLiteral("session"), job->sessionId},
                       {QStringLiteral("artifact"), job->manifest.artifactId},
                       {QStringLiteral("direction"), QStringLiteral("send")}};
    if (scope == QStringLiteral("attempt"))
        fields.append({QStringLiteral("attempt"), job->sendAttempts});
    return transfers_.createTransferTrace(fields);
}

QCoro::Task<void> ArtifactSender::sendArtifact(Job job) {
    const std::shared_ptr<bool> alive = alive_;
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    const std::optional<QString> token = transfers_.leaseTokenOf(sessionId);
    if (!token)
        throw ApiError(401, expiredCode);
    pinPeer(job);
    job->onProgress(ArtifactTransferStatus::transferring, job->progress, false, std::nullopt);
    transfers_.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::transferring,
                                         std::nullopt, std::nullopt, true);

    QList<QPair<QByteArray, QByteArray>> headers = requestHeaders(job, *token);
    headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    const PeerReply prepared = requireSuccess(co_await transferClient_.send(
        "POST",
        httpsUrl(job->peer.ip, job->peer.port,
                 artifactPath(sessionId, artifactId) + QStringLiteral("/prepare")),
        headers, artifactManifestToJson(job->manifest), job->cancelToken.get()));
    if (!*alive || job->canceled)
        throw ApiError(401, expiredCode);
    const ArtifactPrepareReply reply = parseArtifactPrepareReply(readJsonValue(prepared.body));
    if (reply.artifactId != artifactId)
        throw ApiError(400, QStringLiteral("invalid-artifact-manifest"));

    if (!reply.media.committed) {
        if (reply.poster && reply.poster->uploadToken && job->posterPath && job->manifest.poster) {
            try {
                co_await uploadArtifactContent(job, *token, ArtifactContentKind::poster, *job->posterPath,
                                               *job->manifest.poster, *reply.poster->uploadToken);
            } catch (...) {
                // The media decides the attempt; the poster's failure is in its trace.
                qCInfo(logArtifactTransfer).noquote()
                    << withError(QStringLiteral("The poster of artifact %1 was not sent").arg(artifactId),
                                 escapeControlCharacters(errorText(std::current_exception())));
            }
            if (!*alive || job->canceled)
                throw ApiError(401, expiredCode);
        }
        co_await uploadArtifactContent(job, *token, ArtifactContentKind::media, job->mediaPath,
                                       job->manifest.media, *reply.media.uploadToken);
        if (!*alive || job->canceled)
            throw ApiError(401, expiredCode);
    }
    completeArtifact(job);
}

void ArtifactSender::completeArtifact(const Job& job) {
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    job->completed = true;
    dropPollTimer(artifactKey(sessionId, artifactId));
    job->progress = 1.0;
    transfers_.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::complete, 1.0,
                                         std::nullopt, true);
    job->onProgress(ArtifactTransferStatus::complete, 1.0, false, std::nullopt);
    transfers_.removeActiveArtifact(sessionId, artifactId);
    deleteWorkingFiles(job, !job->keptLocally);
}

void ArtifactSender::deleteWorkingFiles(const Job& job, bool captureFiles) {
    QList<std::optional<QString>> paths;
    if (captureFiles)
        paths << job->posterPath << std::optional(job->mediaPath);
    paths << std::optional(job->manifestPath);
    for (const std::optional<QString>& path : paths) {
        try {
            deleteFileIfExists(path);
        } catch (const std::exception& error) {
            qCWarning(logArtifactTransfer).noquote() << withError(
                QStringLiteral("Deleting a working file of artifact %1 failed").arg(job->manifest.artifactId),
                QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<void> ArtifactSender::uploadArtifactContent(Job job, QString leaseToken, ArtifactContentKind kind,
                                                        QString path, ArtifactContent content,
                                                        QString uploadToken) {
    const std::shared_ptr<bool> alive = alive_;
    job->uploadAttempts += 1;
    const bool media = kind == ArtifactContentKind::media;
    const std::shared_ptr<ProfileTrace> trace =
        transfers_.createTransferTrace({{QStringLiteral("scope"), QStringLiteral("content")},
                                        {QStringLiteral("session"), job->sessionId},
                                        {QStringLiteral("artifact"), job->manifest.artifactId},
                                        {QStringLiteral("role"), QStringLiteral("capture")},
                                        {QStringLiteral("direction"), QStringLiteral("send")},
                                        {QStringLiteral("content"), enumName(kind)},
                                        {QStringLiteral("attempt"), job->uploadAttempts},
                                        {QStringLiteral("expectedBytes"), content.sizeBytes}});
    trace->event(QStringLiteral("started"));
    const auto timer = std::make_shared<TransferStageTimer>(profiling_);
    struct Upload {
        qint64 sentBytes = 0;
        std::optional<qint64> lastByteMs;
        QElapsedTimer elapsed;
    };
    const auto upload = std::make_shared<Upload>();
    upload->elapsed.start();
    const auto endFields = [&] {
        TraceFields fields{{QStringLiteral("sentBytes"), upload->sentBytes}};
        if (profiling_)
            appendTraceFields(fields, timer->snapshot());
        return fields;
    };
    try {
        timer->enterStage(QStringLiteral("source-stat"));
        if (QFileInfo(path).size() != content.sizeBytes)
            throw ApiError(422, QStringLiteral("artifact-size-mismatch"));
        timer->enterStage(QStringLiteral("upload-and-receiver"));
        pinPeer(job);
        QList<QPair<QByteArray, QByteArray>> headers = requestHeaders(job, leaseToken);
        headers.append({QByteArrayLiteral("x-webcam-upload-token"), uploadToken.toUtf8()});
        headers.append({QByteArrayLiteral("content-length"), QByteArray::number(content.sizeBytes)});
        headers.append({QByteArrayLiteral("content-type"), content.contentType.toUtf8()});
        TimedFileStream body(path, timer);
        if (!body.openFile())
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(path, body.errorString()).toStdString());
        const auto onUploadProgress = [this, alive, job, trace, timer, upload, media](qint64 sent,
                                                                                      qint64 total) {
            if (!*alive)
                return;
            upload->sentBytes = sent;
            if (total > 0 && sent == total && !upload->lastByteMs)
                upload->lastByteMs = upload->elapsed.elapsed();
            if (timer->shouldEmitProfile()) {
                TraceFields fields{{QStringLiteral("sentBytes"), sent}};
                appendTraceFields(fields, timer->snapshot());
                trace->event(QStringLiteral("profile"), fields);
            }
            if (!media || total <= 0 || job->canceled)
                return;
            const qint64 now = monotonicUs();
            if (sent != total && now - job->lastProgressAtUs < timings_.progressInterval.count())
                return;
            job->lastProgressAtUs = now;
            job->progress = std::clamp(double(sent) / double(total), 0.0, 1.0);
            transfers_.progress().setArtifactProgress(job->sessionId, job->manifest.artifactId,
                                                      job->progress);
            job->onProgress(ArtifactTransferStatus::transferring, job->progress, false, std::nullopt);
        };
        const PeerReply reply = requireSuccess(co_await transferClient_.sendStream(
            "POST",
            httpsUrl(job->peer.ip, job->peer.port,
                     artifactPath(job->sessionId, job->manifest.artifactId) + QLatin1Char('/') +
                         enumName(kind)),
            headers, &body, job->cancelToken.get(), onUploadProgress));
        if (!*alive)
            throw ApiError(401, expiredCode);
        const ArtifactTransferStatusDocument status =
            parseArtifactTransferStatusDocument(readJsonValue(reply.body));
        if (media && status.status != QStringLiteral("complete"))
            throw ApiError(409, notReadyCode);
        TraceFields fields = endFields();
        fields.insert(1, {QStringLiteral("receiverAcknowledged"), true});
        if (upload->lastByteMs)
            fields.insert(
                2, {QStringLiteral("afterSendCallbackMs"), upload->elapsed.elapsed() - *upload->lastByteMs});
        trace->finish(QStringLiteral("completed"), fields);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        TraceFields fields = endFields();
        fields.insert(
            1, {QStringLiteral("reason"), transferErrorCode(failure).value_or(failureTypeName(failure))});
        trace->finish(job->canceled || job->cancelToken->isCancelled() ? QStringLiteral("canceled")
                                                                       : QStringLiteral("failed"),
                      fields);
        throw;
    }
}

void ArtifactSender::scheduleStatusPoll(const Job& job) {
    const QString key = artifactKey(job->sessionId, job->manifest.artifactId);
    if (pollTimers_.contains(key))
        return;
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* ended) {
        ended->stop();
        ended->deleteLater();
    });
    const std::weak_ptr<OutgoingArtifactTransfer> polled = job;
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, polled, key] {
        if (const Job live = polled.lock())
            pollReceiverStatus(live);
        else
            dropPollTimer(key);
    });
    timer->start(timings_.pollPeriod);
    pollTimers_.insert(key, std::move(timer));
}

void ArtifactSender::dropPollTimer(const QString& key) {
    pollTimers_.remove(key);
}

QCoro::Task<void> ArtifactSender::pollReceiverStatus(Job job) {
    const std::shared_ptr<bool> alive = alive_;
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    const QString key = artifactKey(sessionId, artifactId);
    const bool live =
        !job->completed && !job->canceled && outgoingTransfers_.value(key) == job && hasValidLease(sessionId);
    if (!live) {
        dropPollTimer(key);
        co_return;
    }
    if (job->polling)
        co_return; // the request before is still out; it ends within one period
    const std::optional<QString> token = transfers_.leaseTokenOf(sessionId);
    if (!token) {
        dropPollTimer(key);
        co_return;
    }
    job->polling = true;
    try {
        pinPeer(job);
        // A status request never outlasts the poll period, so a controller that does not answer cannot
        // hold the next tick back, nor the retry its user asks for.
        CancelToken bounded;
        QTimer::singleShot(timings_.pollPeriod, &bounded, &CancelToken::cancel);
        QObject::connect(job->cancelToken.get(), &CancelToken::cancelled, &bounded, &CancelToken::cancel);
        const PeerReply reply = requireSuccess(co_await statusClient_.send(
            "GET", httpsUrl(job->peer.ip, job->peer.port, artifactPath(sessionId, artifactId)),
            requestHeaders(job, *token), QByteArray(), &bounded));
        if (!*alive)
            co_return;
        const ArtifactTransferStatusDocument status =
            parseArtifactTransferStatusDocument(readJsonValue(reply.body));
        if (status.status == QStringLiteral("awaitingTransfer") && status.retryAvailable) {
            job->polling = false;
            requestResend(sessionId, artifactId);
        } else if (status.status == QStringLiteral("complete")) {
            dropPollTimer(key);
        } else if (status.status == QStringLiteral("canceled")) {
            endCanceledArtifact(job);
        }
    } catch (...) {
        if (!*alive)
            co_return;
        qCDebug(logArtifactTransfer).noquote()
            << withError(QStringLiteral("Status poll of artifact %1 failed").arg(artifactId),
                         escapeControlCharacters(errorText(std::current_exception())));
    }
    job->polling = false;
}

void ArtifactSender::endCanceledArtifact(const Job& job) {
    // The controller's user canceled the artifact: it is never sent again, and the session reports it
    // canceled rather than failed with a retry that would never come.
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    dropPollTimer(artifactKey(sessionId, artifactId));
    if (job->completed || job->canceled)
        return;
    job->canceled = true;
    job->cancelToken->cancel();
    if (sendQueues_.contains(sessionId))
        sendQueues_[sessionId].removeAll(artifactId);
    transfers_.setArtifactTransferStatus(sessionId, artifactId, false, ArtifactTransferStatus::canceled,
                                         std::nullopt, std::nullopt, true);
    job->onProgress(ArtifactTransferStatus::canceled, job->progress, false, std::nullopt);
    transfers_.removeActiveArtifact(sessionId, artifactId);
    deleteWorkingFiles(job, !job->keptLocally);
}

void ArtifactSender::requestResend(const QString& sessionId, const QString& artifactId) {
    const Job job = outgoingTransfers_.value(artifactKey(sessionId, artifactId));
    if (!job || job->completed || job->canceled)
        throw ApiError(404, QStringLiteral("artifact-not-found"));
    artifactTrace(job, QStringLiteral("artifact"))->event(QStringLiteral("retry-requested"));
    job->failures = 0;
    dropPollTimer(artifactKey(sessionId, artifactId));
    QStringList& queue = sendQueues_[sessionId];
    if (!queue.contains(artifactId))
        queue.append(artifactId);
    startSendLoop(sessionId);
}

QCoro::Task<void> ArtifactSender::endSessionTransfers(QString sessionId) {
    const std::shared_ptr<bool> alive = alive_;
    const QString prefix = sessionId + QLatin1Char(':');
    pollTimers_.removeIf([&](const auto& item) { return item.key().startsWith(prefix); });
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
        const Completion done = loop->second;
        co_await done.wait();
        if (!*alive)
            co_return;
    }
    for (const Job& job : ended)
        if (!job->completed)
            cancelOutgoingTransfer(job);
    runningSendLoops_.remove(sessionId);
}

void ArtifactSender::cancelOutgoingTransfer(const Job& job) {
    artifactTrace(job, QStringLiteral("artifact"))
        ->finish(QStringLiteral("failed"), {{QStringLiteral("reason"), expiredCode}});
    job->canceled = true;
    job->onProgress(ArtifactTransferStatus::failed, job->progress, false, expiredCode);
    deleteWorkingFiles(job, !job->keptLocally);
}

void ArtifactSender::disposeTransfers() {
    disposed_.complete();
    pollTimers_.clear();
    for (const Job& job : std::as_const(outgoingTransfers_)) {
        job->canceled = true;
        job->cancelToken->cancel();
    }
    outgoingTransfers_.clear();
    sendQueues_.clear();
    runningSendLoops_.clear();
    sendLoopCompletions_.clear();
}
