#pragma once

#include "HostRunner.h"
#include "NetTestSupport.h"
#include "captures/api/ArtifactReceiveHandlers.h"
#include "captures/followup/ArtifactFollowUp.h"
#include "captures/receive/ArtifactReceiver.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactManifest.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/server/HttpsServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A file made for a transfer, with what a manifest says of it.
struct SampleFile {
    QString path;
    ArtifactContent content;
};

// A controller receiving artifacts: its records store in a temporary folder, its transfer notifier with
// the receiver, the host program's real channel (free space, media probe), and its artifact routes on a
// real HTTPS server on 127.0.0.1. The host is a paired device whose requests come from a raw TLS client
// with the host's certificate; one receiving lease is open for `sessionId`.
class ReceiveFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Builds the store, the transfer layer and the server on `recordsDir`.
    void startController();
    void stopController();

    // A requested record for a capture of the host, reserved in the session's lease.
    QString requestArtifact(RecordKind kind);

    SampleFile photo(const QString& name, QSize size = {320, 240});
    SampleFile poster(const QString& name, QSize size = {160, 120});
    SampleFile video(const QString& name, QSize size = {320, 240}, int frames = 15);
    static ArtifactContent describe(const QString& path, const QString& contentType, qint64 width,
                                    qint64 height, std::optional<qint64> durationMs = std::nullopt);
    ArtifactManifest manifestFor(const QString& artifactId, RecordKind kind, const SampleFile& media,
                                 const std::optional<SampleFile>& poster = std::nullopt) const;

    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The host's proof: pair id, fingerprint and the lease token.
    Headers proof() const;
    // One request from the host (from its own loopback address `source`, so that cases do not share a
    // rate limit); `extra` headers follow the proof.
    RawReply ask(const QByteArray& method, const QString& artifactId, const QString& suffix,
                 const QByteArray& body = {}, const Headers& extra = {}, quint8 source = 2,
                 std::optional<Headers> replacedProof = std::nullopt);
    // A connection of the host from that loopback address, and one request on it (kept alive after).
    RawTlsClient connectFrom(quint8 source) const;
    RawReply askOn(RawTlsClient& client, const QByteArray& method, const QString& artifactId,
                   const QString& suffix, const QByteArray& body, Headers headers);
    RawReply prepare(const ArtifactManifest& manifest, quint8 source = 2);
    // An upload with the content's type and length unless given; `body` may be shorter than stated.
    RawReply upload(ArtifactContentKind kind, const QString& artifactId, const QString& token,
                    const QByteArray& body, const Headers& contentHeaders, quint8 source = 2);
    RawReply uploadFile(ArtifactContentKind kind, const QString& artifactId, const QString& token,
                        const SampleFile& file, quint8 source = 2);
    RawReply status(const QString& artifactId, quint8 source = 2);
    // Starts the media upload of the file and sends only its first `bytes`: the upload waits for the
    // rest until the connection goes.
    std::unique_ptr<RawTlsClient> startUpload(const QString& artifactId, const QString& token,
                                              const SampleFile& file, qint64 bytes, quint8 source = 7);

    // The upload token that a prepare reply handed out for the part.
    static QString tokenOf(const RawReply& reply, ArtifactContentKind kind);
    static QString codeOf(const RawReply& reply);

    // Every file under the records folder, relative paths, sorted (index files left out).
    QStringList recordsFiles() const;
    RecordEntry record(const QString& id) const { return records->requireRecord(id); }
    ArtifactTransferState transferState(const QString& artifactId) const;

    QByteArray requestHead(const QByteArray& method, const QString& artifactId, const QString& suffix,
                           const Headers& headers) const;

    static TestIdentity* hostIdentity;
    static TestIdentity* controllerIdentity;
    const QString hostPairId = QStringLiteral("1111111111111111aaaaaaaaaaaaaaaa");
    const QString sessionId = QStringLiteral("5555555555555555eeeeeeeeeeeeeeee");
    const QString leaseToken = QString(43, u'L');

    QTemporaryDir root;
    QString recordsDir;
    QString captureTempDir;
    // The host program's channel; tests replace its methods to make it answer otherwise.
    HostRunner host;
    // The rate limits' clock, held still unless a test lets each request move it on, and the transfer
    // layer's time.
    qint64 clockMicros = 1'000'000;
    qint64 rateWindowPerRequest = 0;
    Instant now = Instant::nowUtc();
    // When the host captured what the manifests describe.
    const Instant capturedAt = Instant::nowUtc();
    std::unique_ptr<RecordsNotifier> records;
    std::unique_ptr<TransferProgressNotifier> progress;
    std::unique_ptr<ArtifactTransferNotifier> transfers;
    std::unique_ptr<StorageMargins> margins;
    std::shared_ptr<ArtifactReceiver> receiver;
    std::unique_ptr<ArtifactFollowUp> followUp;
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    std::unique_ptr<ArtifactReceiveHandlers> handlers;
    std::unique_ptr<HttpsServer> server;
    // The receiver's limit on a media probe.
    int probeLimitMs = mediaProbeLimitMs;
    // The bounds of the server's connections.
    ServerLimits serverLimits;
};
