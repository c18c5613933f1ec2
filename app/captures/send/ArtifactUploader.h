#pragma once

#include "artifacts/TransferEnums.h"
#include "captures/send/OutgoingArtifactTransfer.h"
#include "captures/transfer/ArtifactManifest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class ArtifactSenderContext;
class ArtifactTransferNotifier;
class PeerCertificatePins;
class PeerHttpClient;
class ProfileTrace;
class TransferStageTimer;

// One attempt to send an artifact to its controller: the prepare request with the manifest, then the
// poster (when the controller asks for it; its failure is only logged) and the media, each streamed from
// disk with the prepare's one-use token and traced. Media progress reaches the session engine at most
// once per progress interval. Part of the sender; used on the UI thread.
class ArtifactUploader {
public:
    using Job = std::shared_ptr<OutgoingArtifactTransfer>;
    using ProgressListener = std::function<void(qint64 sent, qint64 total)>;

    struct Dependencies {
        ArtifactTransferNotifier& transfers;
        ArtifactSenderContext& context;
        PeerHttpClient& client;
        PeerCertificatePins& pins;
        bool profiling = false;
        std::chrono::microseconds progressInterval;
    };

    explicit ArtifactUploader(Dependencies deps);
    ~ArtifactUploader();
    ArtifactUploader(const ArtifactUploader&) = delete;
    ArtifactUploader& operator=(const ArtifactUploader&) = delete;

    // Completes when the controller has the artifact; throws otherwise, 401 "transfer-expired" once the
    // lease or the job has ended meanwhile.
    QCoro::Task<void> sendArtifact(Job job);

private:
    // How far one content upload has come, shared by its progress listener and its end.
    struct UploadProgress;

    std::shared_ptr<ProfileTrace> contentTrace(const Job& job, ArtifactContentKind kind,
                                               const ArtifactContent& content) const;
    // Every chunk counts the bytes and feeds the profile; media progress reaches the engine at most once
    // per interval, and the last chunk always.
    ProgressListener progressListener(const Job& job, std::shared_ptr<ProfileTrace> trace,
                                      std::shared_ptr<TransferStageTimer> timer,
                                      std::shared_ptr<UploadProgress> upload, bool media);
    QCoro::Task<void> uploadArtifactContent(Job job, QString leaseToken, ArtifactContentKind kind,
                                            QString path, ArtifactContent content, QString uploadToken);

    Dependencies deps_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
