#pragma once

#include "captures/receive/IncomingArtifactTransfer.h"
#include "captures/transfer/ArtifactContent.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "captures/transfer/TransferStageTimer.h"
#include "core/log/ProfileTrace.h"
#include "core/wire/ApiError.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <exception>
#include <memory>

class ArtifactReceiver;
class ArtifactWriter;
class RequestBody;

// One admitted upload of a poster or a media file: streams the body into a writer worker, checks the
// size, the SHA-256 and the media, moves the file into the records folder and, for the media, commits
// the record. Every step runs under a named stage, so that a failure names where it happened; a
// failure cleans up after itself and is answered with the stable code that says what went wrong.
// Made by ArtifactReceiver once the upload holds its place in the limits; `run` gives the place back.
class ArtifactUpload {
public:
    ArtifactUpload(ArtifactReceiver& receiver, std::shared_ptr<IncomingArtifactTransfer> transfer,
                   ArtifactContentKind kind, ArtifactContent declared, QString sessionId, QString artifactId,
                   std::shared_ptr<RequestBody> body);
    ~ArtifactUpload();

    // The artifact's status document after the part arrived; an ApiError otherwise.
    QCoro::Task<ArtifactTransferStatusDocument> run();

    // The stable error that a failure at that stage stands for; a file-system failure is
    // "capture-write-failed" until the disk says it was full.
    static ApiError failureOf(std::exception_ptr error, const QString& stage);
    // Whether an artifact whose media failed with that code may be sent again.
    static bool isRetryableFailure(const QString& code);

private:
    void reserve();
    QCoro::Task<ApiError> storageFailureOf(ApiError writeFailure);
    void logFailure(std::exception_ptr error, const ApiError& apiError) const;
    QCoro::Task<void> runStages();
    QCoro::Task<void> writeBody();
    QCoro::Task<void> verifyMedia();
    QCoro::Task<void> placeFile();
    QCoro::Task<void> commitMedia();
    void enterStage(const QString& name);
    void reportProgress();
    void stopBody();
    void disposeWriter();
    QCoro::Task<void> failIncomingContent(ApiError error);
    void releaseUpload();
    TraceFields profileFields() const;
    void throwIfCanceled() const;
    bool isMedia() const { return kind_ == ArtifactContentKind::media; }
    bool profiling() const { return timer_ && timer_->enabled(); }

    ArtifactReceiver& receiver_;
    std::shared_ptr<IncomingArtifactTransfer> transfer_;
    ArtifactContentKind kind_;
    ArtifactContent declared_;
    QString sessionId_;
    QString artifactId_;
    std::shared_ptr<RequestBody> body_;
    QString finalPath_;
    qint64 receivedBytes_ = 0;
    QString stage_;
    std::optional<QString> failureCode_;
    // Measures only while capture profiling is on; made when the upload takes its place.
    std::optional<TransferStageTimer> timer_;
    std::shared_ptr<ProfileTrace> trace_;
    std::unique_ptr<ArtifactWriter> writer_;
    bool writerDisposed_ = false;
    QString digest_;
    QElapsedTimer sinceProgress_;
    std::optional<Completion> completion_;
};
