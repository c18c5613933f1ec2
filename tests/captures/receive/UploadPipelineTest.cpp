#include "MediaBytes.h"
#include "MediaSamples.h"
#include "ReceiveFixture.h"
#include "SmallVolume.h"
#include "captures/media/MediaReaders.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/WireIds.h"
#include "host/DiskFreeSpace.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/socket.h>

namespace {

using Kind = ArtifactContentKind;

class UploadPipeline : public ReceiveFixture {
protected:
    // A photo artifact prepared with `media` as its declared content; the prepare's media token.
    QString preparePhoto(const QString& id, const ArtifactContent& media) {
        SampleFile declared{QString(), media};
        const RawReply reply = prepare(manifestFor(id, RecordKind::photo, declared));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return tokenOf(reply, Kind::media);
    }

    // The host program answers the free space with `figure` for the next `times` questions, then truly.
    void reportFreeSpace(qint64 figure, int times) {
        auto left = std::make_shared<int>(times);
        host.runner.addMethod(QStringLiteral("getDiskFreeBytes"), [left, figure](const QCborValue& arguments,
                                                                                 MethodChannel::Reply reply) {
            if (*left > 0) {
                --*left;
                reply.success(figure);
                return;
            }
            const std::optional<qint64> bytes =
                queryDiskFreeBytes(arguments.toMap().value(QStringLiteral("path")).toString());
            bytes ? reply.success(*bytes)
                  : reply.error(QStringLiteral("storage-unavailable"),
                                QStringLiteral("Storage capacity is unavailable"));
        });
    }

    // Waits until no upload runs any more.
    bool uploadsEnded() {
        return waitUntil([this] { return receiver->uploadsInProgress() == 0; }, 60000);
    }
};

// Runs the event loop until everything posted so far has been handled: an answer of the host program
// reaches its call through the loop, and what is posted after it comes after it.
bool postedEventsHandled() {
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return waitUntil([reached] { return *reached; });
}

// What one bad upload does to the controller.
struct BadUpload {
    const char* what;
    int status;
    const char* code;
    RecordStatus recordAfter;
    bool retryAvailable;
};

} // namespace

TEST_F(UploadPipeline, PhotoArrivesVerifiedAndCommitted) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"), {640, 480});
    const QString token = preparePhoto(id, file.content);
    EXPECT_EQ(record(id).status, RecordStatus::awaitingTransfer);
    EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::awaitingTransfer);

    const RawReply reply = uploadFile(Kind::media, id, token, file);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    const QJsonObject document = QJsonDocument::fromJson(reply.body).object();
    EXPECT_EQ(document.value(QStringLiteral("status")).toString(), "complete");
    EXPECT_EQ(document.value(QStringLiteral("progress")).toDouble(), 1.0);

    const RecordEntry entry = record(id);
    EXPECT_EQ(entry.status, RecordStatus::complete);
    EXPECT_EQ(entry.sha256, file.content.sha256);
    EXPECT_EQ(entry.fileSize, file.content.sizeBytes);
    EXPECT_EQ(recordsFiles(), QStringList{*entry.mediaFileName});
    EXPECT_EQ(MediaSamples::read(recordsDir + u'/' + *entry.mediaFileName), MediaSamples::read(file.path));
    EXPECT_FALSE(transfers->leaseOf(sessionId)->activeArtifactIds.contains(id));
    EXPECT_EQ(progress->state().value(sessionId).fileStatus.value(id), FileStatus::finished);

    // The token was for one upload only.
    const RawReply again = uploadFile(Kind::media, id, token, file);
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(codeOf(again), "invalid-upload-token");
}

TEST_F(UploadPipeline, VideoWithItsPoster) {
    const QString id = requestArtifact(RecordKind::video);
    const SampleFile media = video(QStringLiteral("v.mp4"));
    const SampleFile still = poster(QStringLiteral("poster.jpg"));
    const RawReply prepared = prepare(manifestFor(id, RecordKind::video, media, still));
    ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();

    const RawReply posterReply = uploadFile(Kind::poster, id, tokenOf(prepared, Kind::poster), still);
    ASSERT_EQ(posterReply.status, 200) << posterReply.body.toStdString();
    // The poster moves neither the record nor the transfer's end.
    EXPECT_EQ(record(id).status, RecordStatus::transferring);
    EXPECT_EQ(QJsonDocument::fromJson(posterReply.body).object().value(QStringLiteral("status")).toString(),
              "transferring");

    // A new prepare answers the poster as committed and hands out a media token only.
    const RawReply again = prepare(manifestFor(id, RecordKind::video, media, still));
    ASSERT_EQ(again.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(again.body).object();
    EXPECT_EQ(reply.value(QStringLiteral("poster")).toObject(),
              (QJsonObject{{QStringLiteral("committed"), true}}));
    const RawReply mediaReply = uploadFile(Kind::media, id, tokenOf(again, Kind::media), media);
    ASSERT_EQ(mediaReply.status, 200) << mediaReply.body.toStdString();

    const RecordEntry entry = record(id);
    EXPECT_EQ(entry.status, RecordStatus::complete);
    EXPECT_EQ(entry.posterFileName, "posters/" + id + ".jpg");
    EXPECT_EQ(entry.durationMs, media.content.durationMs);
    EXPECT_EQ(recordsFiles(), (QStringList{*entry.mediaFileName, *entry.posterFileName}));
}

// Each bad upload is refused with its code; nothing of it stays in the records folder.
TEST_F(UploadPipeline, BadUploadsAreRefusedAndLeaveNothing) {
    const SampleFile good = photo(QStringLiteral("good.jpg"));
    const QByteArray goodBytes = MediaSamples::read(good.path);
    const QByteArray real = MediaSamples::read(photo(QStringLiteral("real.jpg"), {1280, 720}).path);
    const auto lying = [&](const QString& name, quint16 width, quint16 height) {
        const QString path =
            MediaSamples::write(root.path(), name, MediaBytes::withFrameSize(real, width, height));
        return SampleFile{path, describe(path, QStringLiteral("image/jpeg"), width, height)};
    };
    const SampleFile larger = lying(QStringLiteral("larger.jpg"), 4096, 4096);
    const SampleFile smaller = lying(QStringLiteral("smaller.jpg"), 640, 360);

    struct Case {
        BadUpload expect;
        std::function<RawReply(const QString& id)> run;
    };
    const std::vector<Case> cases = {
        {{"a length one byte over the declared size", 400, "artifact-size-mismatch",
          RecordStatus::awaitingTransfer, false},
         [&](const QString& id) {
             return upload(Kind::media, id, preparePhoto(id, good.content), goodBytes + 'x',
                           {{"content-type", "image/jpeg"}});
         }},
        {{"a type differing in letter case", 400, "artifact-size-mismatch", RecordStatus::awaitingTransfer,
          false},
         [&](const QString& id) {
             return upload(Kind::media, id, preparePhoto(id, good.content), goodBytes,
                           {{"content-type", "image/JPEG"}});
         }},
        {{"no content type", 400, "artifact-size-mismatch", RecordStatus::awaitingTransfer, false},
         [&](const QString& id) {
             return upload(Kind::media, id, preparePhoto(id, good.content), goodBytes, {});
         }},
        {{"a token of another prepare", 401, "invalid-upload-token", RecordStatus::awaitingTransfer, false},
         [&](const QString& id) {
             preparePhoto(id, good.content);
             return upload(Kind::media, id, newSecretToken(), goodBytes, {{"content-type", "image/jpeg"}});
         }},
        {{"a poster that the manifest does not declare", 400, "artifact-size-mismatch",
          RecordStatus::awaitingTransfer, false},
         [&](const QString& id) {
             return upload(Kind::poster, id, preparePhoto(id, good.content), goodBytes,
                           {{"content-type", "image/jpeg"}});
         }},
        {{"other bytes than the declared hash", 422, "artifact-hash-mismatch", RecordStatus::failed, false},
         [&](const QString& id) {
             QByteArray other = goodBytes;
             other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
             return upload(Kind::media, id, preparePhoto(id, good.content), other,
                           {{"content-type", "image/jpeg"}});
         }},
        {{"a JPEG that is not one", 422, "invalid-media", RecordStatus::failed, false},
         [&](const QString& id) {
             const QByteArray noise = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(4000, 'n');
             const QString path = MediaSamples::write(root.path(), QStringLiteral("noise.jpg"), noise);
             const SampleFile fake{path, describe(path, QStringLiteral("image/jpeg"), 320, 240)};
             return uploadFile(Kind::media, id, preparePhoto(id, fake.content), fake);
         }},
        {{"a JPEG of other dimensions than declared", 422, "invalid-media", RecordStatus::failed, false},
         [&](const QString& id) {
             ArtifactContent declared = good.content;
             declared.width = 321;
             return uploadFile(Kind::media, id, preparePhoto(id, declared), good);
         }},
        // Size, hash and structure all agree with what was declared: only decoding the picture shows
        // that its data holds another size than its header claims.
        {{"a JPEG whose header claims a larger picture than its data holds", 422, "invalid-media",
          RecordStatus::failed, false},
         [&](const QString& id) {
             return uploadFile(Kind::media, id, preparePhoto(id, larger.content), larger);
         }},
        {{"a JPEG whose header claims a smaller picture than its data holds", 422, "invalid-media",
          RecordStatus::failed, false},
         [&](const QString& id) {
             return uploadFile(Kind::media, id, preparePhoto(id, smaller.content), smaller);
         }},
    };
    for (const Case& c : cases) {
        const QString id = requestArtifact(RecordKind::photo);
        const QStringList before = recordsFiles();
        const RawReply reply = c.run(id);
        EXPECT_EQ(reply.status, c.expect.status) << c.expect.what << ": " << reply.body.toStdString();
        EXPECT_EQ(codeOf(reply), c.expect.code) << c.expect.what;
        EXPECT_EQ(reply.header("x-content-type-options"), "nosniff") << c.expect.what;
        ASSERT_TRUE(uploadsEnded()) << c.expect.what;
        EXPECT_EQ(record(id).status, c.expect.recordAfter) << c.expect.what;
        if (c.expect.recordAfter == RecordStatus::failed) {
            EXPECT_EQ(record(id).errorCode, c.expect.code) << c.expect.what;
            EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::failed) << c.expect.what;
            EXPECT_EQ(transferState(id).retryAvailable, c.expect.retryAvailable) << c.expect.what;
        }
        EXPECT_EQ(recordsFiles(), before) << c.expect.what;
    }
}

TEST_F(UploadPipeline, VideoWithoutH264IsInvalidMedia) {
    const QString id = requestArtifact(RecordKind::video);
    const QString path = MediaSamples::mpeg4Mp4(root.path(), QStringLiteral("mp4v.mp4"), {320, 240}, 15);
    const SampleFile media{path, describe(path, QStringLiteral("video/mp4"), 320, 240, 500)};
    const RawReply prepared = prepare(manifestFor(id, RecordKind::video, media));
    ASSERT_EQ(prepared.status, 200);
    const RawReply reply = uploadFile(Kind::media, id, tokenOf(prepared, Kind::media), media);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "invalid-media");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(recordsFiles(), QStringList());
    // No retry: a later prepare is refused until the user asks for one.
    EXPECT_EQ(prepare(manifestFor(id, RecordKind::video, media)).status, 409);
}

// A video whose container claims another picture size than its stream has, with the declared size,
// hash and structure all agreeing with the container: the probe's decoded frame tells.
TEST_F(UploadPipeline, VideoWhoseContainerClaimsAnotherSizeIsInvalidMedia) {
    const QString id = requestArtifact(RecordKind::video);
    const QString real = MediaSamples::h264Mp4(root.path(), QStringLiteral("real.mp4"), {320, 240}, 15);
    const QString path = MediaSamples::write(root.path(), QStringLiteral("lying.mp4"),
                                             MediaBytes::withTrackSize(MediaSamples::read(real), 640, 480));
    const SampleFile media{
        path, describe(path, QStringLiteral("video/mp4"), 640, 480, parseMp4Facts(path).durationMs)};
    const RawReply prepared = prepare(manifestFor(id, RecordKind::video, media));
    ASSERT_EQ(prepared.status, 200) << prepared.body.toStdString();
    const RawReply reply = uploadFile(Kind::media, id, tokenOf(prepared, Kind::media), media);
    EXPECT_EQ(reply.status, 422) << reply.body.toStdString();
    EXPECT_EQ(codeOf(reply), "invalid-media");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(recordsFiles(), QStringList());
}

TEST_F(UploadPipeline, BodyCutShortFailsRetryably) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"), {640, 480});
    const QString token = preparePhoto(id, file.content);
    {
        const std::unique_ptr<RawTlsClient> client = startUpload(id, token, file, file.content.sizeBytes / 2);
        ASSERT_TRUE(waitUntil([&] { return receiver->isUploading(sessionId); }));
    }
    ASSERT_TRUE(uploadsEnded());
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(record(id).errorCode, "artifact-size-mismatch");
    EXPECT_TRUE(transferState(id).retryAvailable);
    EXPECT_EQ(recordsFiles(), QStringList());
    // The host's next attempt prepares again and completes.
    const QString retry = preparePhoto(id, file.content);
    EXPECT_EQ(record(id).status, RecordStatus::awaitingTransfer);
    EXPECT_EQ(uploadFile(Kind::media, id, retry, file).status, 200);
    EXPECT_EQ(record(id).status, RecordStatus::complete);
}

// The host vanishes in the middle of a body larger than the server buffers at once: whether its
// socket closes without a goodbye (a killed process), is reset, or its TLS stream breaks while the
// socket stays open, the upload fails retryably at once, not when the transfer's lease runs out, and
// its partial file goes.
TEST_F(UploadPipeline, HostGoneMidBodyFailsRetryably) {
    // A body that stops coming is only cut after far longer than the wait below: what ends the
    // upload is the connection's end itself.
    stopController();
    serverLimits.bodyIdleTimeout = 10 * 60 * 1000;
    startController();
    enum class End { closed, reset, brokenTls };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {{"closed without a goodbye", End::closed},
                          {"reset", End::reset},
                          {"TLS stream broken", End::brokenTls}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = requestArtifact(RecordKind::photo);
        ArtifactContent declared = photo(QStringLiteral("p.jpg")).content;
        declared.sizeBytes = 8 << 20;
        const QString token = preparePhoto(id, declared);
        RawTlsClient client(server->port(), hostIdentity, QHostAddress(QStringLiteral("127.0.0.7")));
        const Headers headers = proof() + Headers{{"x-webcam-upload-token", token.toUtf8()},
                                                  {"content-type", declared.contentType.toUtf8()},
                                                  {"content-length", QByteArray::number(declared.sizeBytes)}};
        client.send(requestHead("POST", id, QStringLiteral("/media"), headers) +
                    QByteArray(declared.sizeBytes / 2, 'x'));
        // Wait until the partial file holds a part of the body: the server is well into it.
        QString partial;
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto transfer = receiver->incomingTransfer(sessionId, id);
                partial = transfer ? transfer->tempPath.value_or(QString()) : QString();
                return !partial.isEmpty() && QFileInfo(partial).size() >= declared.sizeBytes / 4;
            },
            60000));
        // Everything sent has gone out, so that what follows comes after the body's first half.
        ASSERT_TRUE(waitUntil([&] { return client.socket().encryptedBytesToWrite() == 0; }, 60000));
        const int descriptor = int(client.socket().socketDescriptor());
        switch (c.end) {
        case End::closed:
            client.socket().abort();
            break;
        case End::reset: {
            const linger now{1, 0};
            ASSERT_EQ(::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
            client.socket().abort();
            break;
        }
        case End::brokenTls: {
            // An application-data record whose content cannot be decrypted.
            QByteArray record("\x17\x03\x03\x00\x40", 5);
            record += QByteArray(0x40, '\x5a');
            ASSERT_EQ(::send(descriptor, record.constData(), size_t(record.size()), 0), record.size());
            break;
        }
        }
        ASSERT_TRUE(uploadsEnded());
        EXPECT_EQ(record(id).status, RecordStatus::failed);
        EXPECT_EQ(record(id).errorCode, "artifact-size-mismatch");
        EXPECT_TRUE(transferState(id).retryAvailable);
        EXPECT_FALSE(QFile::exists(partial));
        EXPECT_EQ(recordsFiles(), QStringList());
        if (c.end == End::brokenTls) {
            EXPECT_TRUE(client.waitClosed(60000));
        }
    }
}

// A file-system failure says what failed: a volume with room is no "insufficient-storage".
TEST_F(UploadPipeline, FailedMoveIntoPlaceIsAWriteFailure) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const QString token = preparePhoto(id, file.content);
    const QString mediaPath = receiver->incomingTransfer(sessionId, id)->mediaPath;
    ASSERT_TRUE(QDir().mkpath(mediaPath + QStringLiteral("/occupied")));
    const RawReply reply = uploadFile(Kind::media, id, token, file);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "capture-write-failed");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_TRUE(transferState(id).retryAvailable);
    QDir(mediaPath).removeRecursively();
    EXPECT_EQ(recordsFiles(), QStringList());
}

// An index file that cannot be written fails the commit as a write failure, not as a size mismatch, and
// the placed media goes again.
TEST_F(UploadPipeline, FailedCommitIsAWriteFailure) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const QString token = preparePhoto(id, file.content);
    const QString index = recordsDir + QStringLiteral("/.metadata/") + id + QStringLiteral(".json");
    QFile::remove(index);
    ASSERT_TRUE(QDir().mkpath(index));
    const RawReply reply = uploadFile(Kind::media, id, token, file);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "capture-write-failed");
    EXPECT_NE(record(id).status, RecordStatus::complete);
    EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::failed);
    EXPECT_EQ(recordsFiles(), QStringList());
    QDir().rmdir(index);
}

// A host program that does not answer the probe in time has judged nothing: the artifact may come again.
TEST_F(UploadPipeline, ProbeTimeOutIsRetryable) {
    stopController();
    probeLimitMs = 300;
    startController();
    // The host program keeps the call and never answers it.
    QList<MethodChannel::Reply> unanswered;
    host.runner.addMethod(
        QStringLiteral("probeRecordMedia"),
        [&unanswered](const QCborValue&, MethodChannel::Reply reply) { unanswered.append(reply); });
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const RawReply reply = uploadFile(Kind::media, id, preparePhoto(id, file.content), file);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(codeOf(reply), "artifact-not-ready");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_TRUE(transferState(id).retryAvailable);
    EXPECT_EQ(recordsFiles(), QStringList());

    // The host program answers at last, and well: the call that was given up ends with that answer,
    // which is dropped.
    ASSERT_FALSE(unanswered.isEmpty());
    const QCborMap fine{{QStringLiteral("width"), file.content.width},
                        {QStringLiteral("height"), file.content.height},
                        {QStringLiteral("codec"), QStringLiteral("jpeg")},
                        {QStringLiteral("hasAudio"), false}};
    for (MethodChannel::Reply& late : unanswered)
        late.success(fine);
    unanswered.clear();
    ASSERT_TRUE(postedEventsHandled());
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_TRUE(transferState(id).retryAvailable);
    EXPECT_EQ(recordsFiles(), QStringList());

    EXPECT_EQ(prepare(manifestFor(id, RecordKind::photo, file)).status, 200);
}

TEST_F(UploadPipeline, CommitHeadroomIsChecked) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const QString token = preparePhoto(id, file.content);
    // Room to write (the upload's check) but less than the commit's 256 MiB afterwards.
    host.runner.addMethod(QStringLiteral("getDiskFreeBytes"),
                          [calls = std::make_shared<int>(0)](const QCborValue&, MethodChannel::Reply reply) {
                              reply.success(++*calls == 1 ? qint64(1) << 40
                                                          : StorageMargins::commitHeadroomBytes - 1);
                          });
    const RawReply reply = uploadFile(Kind::media, id, token, file);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "insufficient-storage");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(recordsFiles(), QStringList());
}

TEST_F(UploadPipeline, ExpiredLeaseRefusesEverything) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const QString token = preparePhoto(id, file.content);
    now = now.addMicroseconds(1);
    transfers->scheduleLeaseExpiry(sessionId);
    now = now.addMicroseconds(qint64(30) * 60 * 1000 * 1000 + 1);
    for (const RawReply& reply : {uploadFile(Kind::media, id, token, file),
                                  prepare(manifestFor(id, RecordKind::photo, file)), status(id)}) {
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(codeOf(reply), "transfer-expired");
    }
    EXPECT_EQ(recordsFiles(), QStringList());
}

// A volume that fills up while the body is written: the host program had reported room enough, the
// write runs out of it, and the answer says so; nothing of the upload stays behind.
TEST_F(UploadPipeline, FullDiskIsInsufficientStorage) {
    QString whyNot;
    std::optional<SmallVolume> volume = SmallVolume::mount(256 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    stopController();
    recordsDir = volume->path() + QStringLiteral("/Records");
    startController();
    const QString id = requestArtifact(RecordKind::video);
    const SampleFile media = video(QStringLiteral("v.mp4"), {640, 480}, 90);
    ASSERT_GT(media.content.sizeBytes, 256 * 1024);

    // Without a lie the prepare already finds too little room.
    RawReply reply = prepare(manifestFor(id, RecordKind::video, media));
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "insufficient-storage");

    reportFreeSpace(qint64(1) << 40, 2);
    reply = prepare(manifestFor(id, RecordKind::video, media));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    reply = uploadFile(ArtifactContentKind::media, id, tokenOf(reply, ArtifactContentKind::media), media);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "insufficient-storage");
    EXPECT_EQ(record(id).status, RecordStatus::failed);
    EXPECT_EQ(recordsFiles(), QStringList());
    stopController();
}
