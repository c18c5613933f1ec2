/*
 * Runs one attempt to deliver an artifact: sendArtifact posts the manifest, reads from the reply
 * which contents the controller still wants, then streams the poster and the media with the upload
 * tokens of that reply. Only the media decides the outcome, since a poster failure is logged and
 * passed over. The work is done in coroutines that can outlive the uploader, so they copy a shared
 * alive flag and test it, along with the job's canceled flag, after waits. The job carries
 * progress and upload counts across attempts, while each upload has its own trace, stage timer and
 * byte count.
 */
#include "captures/send/ArtifactUploader.h"

#include "captures/Loggers.h"
#include "captures/send/ArtifactSenderContext.h"
#include "captures/send/ControllerArtifactUrl.h"
#include "captures/send/PeerReplyError.h"
#include "captures/send/TimedFileStream.h"
#include "captures/send/TransferErrorCode.h"
#include "captures/transfer/ArtifactPrepareReply.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "captures/transfer/TransferStageTimer.h"
#include "core/ConsoleLog.h"
#include "core/ControlCharacters.h"
#include "core/log/ProfileTrace.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "net/client/PeerCertificatePins.h"
#include "net/client/PeerHttpClient.h"
#include "net/client/PeerUrls.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace {

// Stands for a missing lease token, a canceled job and a destroyed uploader alike, so a caller
// cannot tell these apart by the code.
const QString expiredCode = QStringLiteral("transfer-expired");

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The clock starts at the first call, so a value means something only as a difference from another
// one.
qint64 monotonicUs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1000;
}

} // namespace

struct ArtifactUploader::UploadProgress {
    qint64 sentBytes = 0;
    // Elapsed milliseconds when the whole body had been handed over; stays empty if the upload
    // ends before that.
    std::optional<qint64> lastByteMs;
    QElapsedTimer elapsed;
};

ArtifactUploader::ArtifactUploader(Dependencies deps)
    : deps_(std::move(deps)) {}

// Suspended coroutines and progress listeners hold their own copy of the pointer, so they can
// still read the flag after the members are gone.
ArtifactUploader::~ArtifactUploader() {
    *alive_ = false;
}

QCoro::Task<void> ArtifactUploader::sendArtifact(Job job) {
    // Copied into the coroutine frame because alive_ itself cannot be read once the uploader is
    // destroyed during a wait.
    const std::shared_ptr<bool> alive = alive_;
    const QString sessionId = job->sessionId;
    const QString artifactId = job->manifest.artifactId;
    const std::optional<QString> token = deps_.transfers.leaseTokenOf(sessionId);
    if (!token)
        throw ApiError(401, expiredCode);
    deps_.pins.addFingerprintPin(job->peer.fingerprint, job->peer.ip, job->peer.port);
    // A retry starts from the progress the job reached before, not from zero, until the first
    // media chunk reports again.
    job->onProgress(ArtifactTransferStatus::transferring, job->progress, false, std::nullopt);
    deps_.transfers.setArtifactTransferStatus(
        sessionId, artifactId, false, ArtifactTransferStatus::transferring, std::nullopt, std::nullopt, true);

    Headers headers = peerAuthHeaders(job->pairId, deps_.context.ownFingerprint(), *token);
    headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    const PeerReply prepared = requirePeerSuccess(
        co_await deps_.client.send("POST", controllerArtifactUrl(*job, QStringLiteral("/prepare")), headers,
                                   artifactManifestToJson(job->manifest), job->cancelToken.get()));
    // Both conditions may have changed while the request was out; testing alive first keeps the
    // code below from touching deps_ of a destroyed uploader.
    if (!*alive || job->canceled)
        throw ApiError(401, expiredCode);
    const ArtifactPrepareReply reply = parseArtifactPrepareReply(readJsonValue(prepared.body));
    // The upload tokens in the reply are used only if it speaks of this very artifact.
    if (reply.artifactId != artifactId)
        throw ApiError(400, QStringLiteral("invalid-artifact-manifest"));
    // The controller already holds the media, for example when an earlier attempt's answer was
    // lost, so the attempt succeeds without sending anything, the poster included.
    if (reply.media.committed)
        co_return;

    // The poster goes out only if the controller issued a token for it and the job has both the
    // file and its manifest entry.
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
        // The catch above also swallows a cancellation during the poster upload, so it has to be
        // noticed here before the media starts.
        if (!*alive || job->canceled)
            throw ApiError(401, expiredCode);
    }
    co_await uploadArtifactContent(job, *token, ArtifactContentKind::media, job->mediaPath,
                                   job->manifest.media, *reply.media.uploadToken);
    if (!*alive || job->canceled)
        throw ApiError(401, expiredCode);
}

std::shared_ptr<ProfileTrace> ArtifactUploader::contentTrace(const Job& job, ArtifactContentKind kind,
                                                             const ArtifactContent& content) const {
    // The attempt number counts content uploads, not send attempts: with a poster, the first send
    // gives poster 1 and media 2, and a retry goes on with 3.
    return deps_.transfers.createTransferTrace({{QStringLiteral("scope"), QStringLiteral("content")},
                                                {QStringLiteral("session"), job->sessionId},
                                                {QStringLiteral("artifact"), job->manifest.artifactId},
                                                {QStringLiteral("role"), QStringLiteral("capture")},
                                                {QStringLiteral("direction"), QStringLiteral("send")},
                                                {QStringLiteral("content"), enumName(kind)},
                                                {QStringLiteral("attempt"), job->uploadAttempts},
                                                {QStringLiteral("expectedBytes"), content.sizeBytes}});
}

ArtifactUploader::ProgressListener
ArtifactUploader::progressListener(const Job& job, std::shared_ptr<ProfileTrace> trace,
                                   std::shared_ptr<TransferStageTimer> timer,
                                   std::shared_ptr<UploadProgress> upload, bool media) {
    // Owns everything it uses through shared pointers, apart from this, which the alive flag
    // guards.
    return [this, alive = alive_, job, trace, timer, upload, media](qint64 sent, qint64 total) {
        if (!*alive)
            return;
        upload->sentBytes = sent;
        // Only the first report of the full size counts, so a repeated final callback does not
        // move the time.
        if (total > 0 && sent == total && !upload->lastByteMs)
            upload->lastByteMs = upload->elapsed.elapsed();
        if (timer->shouldEmitProfile()) {
            TraceFields fields{{QStringLiteral("sentBytes"), sent}};
            appendTraceFields(fields, timer->snapshot());
            trace->event(QStringLiteral("profile"), fields);
        }
        // Poster bytes never move the artifact's progress, and an unknown or zero total would make
        // the division below meaningless.
        if (!media || total <= 0 || job->canceled)
            return;
        const qint64 now = monotonicUs();
        // With an interval of 100 ms, after a report at 0 µs a chunk at 60000 is dropped and one
        // at 120000 passes. The job's initial time lies so far in the past that its first chunk
        // passes too, and the final chunk skips the test.
        if (sent != total && now - job->lastProgressAtUs < deps_.progressInterval.count())
            return;
        job->lastProgressAtUs = now;
        job->progress = std::clamp(double(sent) / double(total), 0.0, 1.0);
        deps_.transfers.progress().setArtifactProgress(job->sessionId, job->manifest.artifactId,
                                                       job->progress);
        job->onProgress(ArtifactTransferStatus::transferring, job->progress, false, std::nullopt);
    };
}

QCoro::Task<void> ArtifactUploader::uploadArtifactContent(Job job, QString leaseToken,
                                                          ArtifactContentKind kind, QString path,
                                                          ArtifactContent content, QString uploadToken) {
    const std::shared_ptr<bool> alive = alive_;
    job->uploadAttempts += 1;
    const bool media = kind == ArtifactContentKind::media;
    const std::shared_ptr<ProfileTrace> trace = contentTrace(job, kind, content);
    trace->event(QStringLiteral("started"));
    const auto timer = std::make_shared<TransferStageTimer>(deps_.profiling);
    const auto upload = std::make_shared<UploadProgress>();
    upload->elapsed.start();
    // sentBytes is put first, which the inserts at positions 1 and 2 further down rely on.
    const auto endFields = [&] {
        TraceFields fields{{QStringLiteral("sentBytes"), upload->sentBytes}};
        if (deps_.profiling)
            appendTraceFields(fields, timer->snapshot());
        return fields;
    };
    try {
        timer->enterStage(QStringLiteral("source-stat"));
        // The manifest's size is also sent as content-length, so a file that has changed since is
        // refused before any byte goes out. A missing file has size 0 and fails here too, unless
        // the manifest says 0.
        if (QFileInfo(path).size() != content.sizeBytes)
            throw ApiError(422, QStringLiteral("artifact-size-mismatch"));
        timer->enterStage(QStringLiteral("upload-and-receiver"));
        deps_.pins.addFingerprintPin(job->peer.fingerprint, job->peer.ip, job->peer.port);
        Headers headers = peerAuthHeaders(job->pairId, deps_.context.ownFingerprint(), leaseToken);
        headers.append({QByteArrayLiteral("x-webcam-upload-token"), uploadToken.toUtf8()});
        headers.append({QByteArrayLiteral("content-length"), QByteArray::number(content.sizeBytes)});
        headers.append({QByteArrayLiteral("content-type"), content.contentType.toUtf8()});
        // Lives in the coroutine frame, so the pointer given to the client stays valid throughout
        // the wait.
        TimedFileStream body(path, timer);
        if (!body.openFile())
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(path, body.errorString()).toStdString());
        const PeerReply reply = requirePeerSuccess(co_await deps_.client.sendStream(
            "POST", controllerArtifactUrl(*job, QStringLiteral("/") + enumName(kind)), headers, &body,
            job->cancelToken.get(), progressListener(job, trace, timer, upload, media)));
        if (!*alive)
            throw ApiError(401, expiredCode);
        const ArtifactTransferStatusDocument status =
            parseArtifactTransferStatusDocument(readJsonValue(reply.body));
        // A 2xx reply is not enough for the media: the controller must report the artifact
        // complete. A poster's reply has to parse, but its status is not judged.
        if (media && status.status != QStringLiteral("complete"))
            throw ApiError(409, QStringLiteral("artifact-not-ready"));
        TraceFields fields = endFields();
        fields.insert(1, {QStringLiteral("receiverAcknowledged"), true});
        // Time from handing over the last byte to having read the reply: last byte at 800 ms and
        // reply at 950 ms give 150.
        if (upload->lastByteMs)
            fields.insert(
                2, {QStringLiteral("afterSendCallbackMs"), upload->elapsed.elapsed() - *upload->lastByteMs});
        trace->finish(QStringLiteral("completed"), fields);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        TraceFields fields = endFields();
        // Errors without a transfer code are traced by their type name.
        fields.insert(
            1, {QStringLiteral("reason"), transferErrorCode(failure).value_or(failureTypeName(failure))});
        // An aborted request surfaces as an exception like any other, so the job's state decides
        // how the trace ends.
        trace->finish(job->canceled || job->cancelToken->isCancelled() ? QStringLiteral("canceled")
                                                                       : QStringLiteral("failed"),
                      fields);
        // sendArtifact logs this for a poster and lets it end the attempt for the media.
        throw;
    }
}
