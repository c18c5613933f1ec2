/*
 * Drives the artifact routes of a receiving controller over real HTTPS and checks the status code,
 * the error code and what is left in the records and the lease. A test first gets an artifact id
 * from the fixture, which makes a record and reserves the id in the open lease, then sends
 * prepare, upload, status or cancel requests for it. Tests that need a half-made state reserve an
 * id without a record, or call the transfer objects directly. Requests that must not share a rate
 * limit come from different loopback addresses, because the limits' clock stands still here.
 */
#include "ReceiveFixture.h"
#include "core/wire/ApiError.h"
#include "core/wire/WireIds.h"
#include "support/TestSupport.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Kind = ArtifactContentKind;

class ArtifactReceiveApi : public ReceiveFixture {
protected:
    // A body that is not a JSON object gives an empty object, so a comparison with expected fields
    // fails instead of crashing.
    QJsonObject json(const RawReply& reply) { return QJsonDocument::fromJson(reply.body).object(); }
};

} // namespace

// Every way a request can fail to prove itself is answered alike, whatever the cause.
TEST_F(ArtifactReceiveApi, AuthenticationRefusesEveryBrokenProof) {
    // The id is properly reserved, so in the cases below that keep it, a refusal can only come
    // from the changed proof.
    const QString id = requestArtifact(RecordKind::photo);
    FavoriteDevice unpaired;
    unpaired.id = QStringLiteral("3333333333333333cccccccccccccccc");
    unpaired.fingerprint = controllerIdentity->fingerprint;
    favorites.save(unpaired); // paired on our side only: no pair id of its own

    // Starts from a full valid proof each time and drops one header, so that each case is broken
    // in a single place.
    const auto without = [this](const QByteArray& name) {
        Headers headers = proof();
        headers.removeIf([&](const auto& header) { return header.first == name; });
        return headers;
    };
    // Swaps the value but keeps the header's place and all the others. A name that the proof lacks
    // would leave the proof valid, so names must match its lower-case spelling exactly.
    const auto replaced = [this](const QByteArray& name, const QByteArray& value) {
        Headers headers = proof();
        for (auto& header : headers)
            if (header.first == name)
                header.second = value;
        return headers;
    };
    struct Case {
        const char* what;
        QString artifactId;
        Headers proof;
    };
    // The first three cases send a valid proof with a wrong artifact id, the other eight a valid
    // id with a wrong proof. They share one expected answer, so a caller cannot tell from it which
    // check refused the request.
    const std::vector<Case> cases = {
        {"an artifact id in upper case", id.toUpper(), proof()},
        {"an artifact id that is not opaque", id.left(31), proof()},
        {"an artifact the lease has not reserved", newOpaqueId(), proof()},
        {"no pair id", id, without("x-webcam-pair-id")},
        {"no fingerprint", id, without("x-webcam-fingerprint")},
        {"no bearer token", id, without("authorization")},
        {"a bearer token outside the syntax", id, replaced("authorization", "Bearer short")},
        {"another lease token", id, replaced("authorization", "Bearer " + newSecretToken().toUtf8())},
        {"an unknown pair id", id, replaced("x-webcam-pair-id", "9999999999999999ffffffffffffffff")},
        {"a device paired on one side only", id, replaced("x-webcam-pair-id", unpaired.id.toUtf8())},
        {"the fingerprint of another certificate", id,
         replaced("x-webcam-fingerprint", controllerIdentity->fingerprint.toUtf8())},
    };
    quint8 source = 10;
    for (const Case& c : cases) {
        const RawReply reply = ask("GET", c.artifactId, QString(), {}, {}, source++, c.proof);
        EXPECT_EQ(reply.status, 401) << c.what;
        EXPECT_EQ(codeOf(reply), "transfer-expired") << c.what;
        EXPECT_EQ(reply.header("cache-control"), "no-store") << c.what;
    }
    // A fingerprint in other letter case is the same fingerprint.
    const RawReply upper =
        ask("GET", id, QString(), {}, {}, source++,
            replaced("x-webcam-fingerprint", hostIdentity->fingerprint.toUpper().toUtf8()));
    EXPECT_EQ(upper.status, 200);
    // A reserved artifact that was never prepared.
    EXPECT_EQ(json(upper), (QJsonObject{{QStringLiteral("artifactId"), id},
                                        {QStringLiteral("status"), QStringLiteral("reserved")},
                                        {QStringLiteral("progress"), 0.0},
                                        {QStringLiteral("retryAvailable"), false}}));
}

// The fixture's clock does not move between requests, so nothing is refilled while the loops run
// and the counts are exact: 120 status requests pass and the 121st is refused, 30 prepares are let
// through and the 31st is refused.
TEST_F(ArtifactReceiveApi, RateLimitsPerRoute) {
    const QString id = requestArtifact(RecordKind::photo);
    RawTlsClient statusClient = connectFrom(20);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(askOn(statusClient, "GET", id, QString(), {}, proof()).status, 200) << i;
    const RawReply statusRefused = askOn(statusClient, "GET", id, QString(), {}, proof());
    EXPECT_EQ(statusRefused.status, 429);
    EXPECT_EQ(codeOf(statusRefused), "rate-limited");
    // A new address keeps the prepare count apart from the status requests already spent on
    // 127.0.0.20.
    RawTlsClient prepareClient = connectFrom(21);
    // The empty object is no manifest, so each request ends in 400. Such refused requests still
    // use up the limit, which the 429 on the next one shows.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(askOn(prepareClient, "POST", id, QStringLiteral("/prepare"), "{}", proof()).status, 400)
            << i;
    EXPECT_EQ(askOn(prepareClient, "POST", id, QStringLiteral("/prepare"), "{}", proof()).status, 429);
    // Another address has its own buckets.
    EXPECT_EQ(status(id, 22).status, 200);
}

TEST_F(ArtifactReceiveApi, PrepareReadsOnlyAWellFormedManifestOfItsArtifact) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    // 65536 spaces are 64 KiB, the largest body accepted. At that size the body is read and fails
    // as JSON with 400; one more space makes 65537 bytes and is refused for its size with 413.
    const QByteArray padded = QByteArray(65536, ' ');
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    // 400 stands for a body that cannot be read as a manifest of this record, 409 for a sound
    // manifest whose artifact id differs from the one in the path. The error code is the same for
    // all six, so only the status tells them apart.
    const std::vector<Case> cases = {
        {"not JSON", "{", 400},
        {"not UTF-8", "{\"artifactId\":\"\xff\"}", 400},
        {"a manifest of another artifact",
         artifactManifestToJson(manifestFor(newOpaqueId(), RecordKind::photo, file)), 409},
        {"a video manifest for a photo record",
         artifactManifestToJson(manifestFor(id, RecordKind::video, file)), 400},
        {"exactly the limit", padded, 400},
        {"one byte over the limit", padded + ' ', 413},
    };
    quint8 source = 30;
    for (const Case& c : cases) {
        const RawReply reply = ask("POST", id, QStringLiteral("/prepare"), c.body, {}, source++);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(codeOf(reply), "invalid-artifact-manifest") << c.what;
    }
    // None of the refused bodies may move the record on; a later correct prepare must still find
    // it as requested.
    EXPECT_EQ(record(id).status, RecordStatus::requested);
}

TEST_F(ArtifactReceiveApi, EachPrepareHandsOutFreshTokens) {
    const QString id = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const ArtifactManifest manifest = manifestFor(id, RecordKind::photo, file);
    const RawReply first = prepare(manifest);
    ASSERT_EQ(first.status, 200);
    // Prepare alone opens the transfer: the state waits for bytes, and a retry is offered before
    // any were sent.
    EXPECT_EQ(transferState(id).status, ArtifactTransferStatus::awaitingTransfer);
    EXPECT_TRUE(transferState(id).retryAvailable);
    // The manifest has no poster, so the reply must not hand out a token for one.
    EXPECT_FALSE(json(first).contains(QStringLiteral("poster")));
    const RawReply second = prepare(manifest);
    ASSERT_EQ(second.status, 200);
    EXPECT_NE(tokenOf(first, Kind::media), tokenOf(second, Kind::media));

    // Any difference from the first manifest is refused.
    ArtifactManifest changed = manifest;
    changed.capturedAt = manifest.capturedAt.addMicroseconds(1000);
    EXPECT_EQ(prepare(changed).status, 409);
    // Starting again from the accepted manifest makes the size the only difference; otherwise the
    // changed time would hide what this check is for.
    changed = manifest;
    changed.media.sizeBytes += 1;
    EXPECT_EQ(prepare(changed).status, 409);

    // The old token is tried while the upload is still open. After the second upload had completed
    // the artifact, a refusal would no longer show that the second prepare replaced the token.
    EXPECT_EQ(uploadFile(Kind::media, id, tokenOf(first, Kind::media), file).status, 401);
    ASSERT_EQ(uploadFile(Kind::media, id, tokenOf(second, Kind::media), file).status, 200);

    // The record holds the artifact now: a prepare of the same media is answered committed.
    const RawReply after = prepare(manifest);
    ASSERT_EQ(after.status, 200);
    // The whole object is compared, so a committed part must carry no upload token beside the
    // flag.
    EXPECT_EQ(json(after).value(QStringLiteral("media")).toObject(),
              (QJsonObject{{QStringLiteral("committed"), true}}));
    changed = manifest;
    // 64 characters is the length of a SHA-256 in hex, so the digest keeps its form and differs
    // only in value. A committed artifact refuses a differing manifest just as an open one does.
    changed.media.sha256 = QString(64, u'0');
    EXPECT_EQ(prepare(changed).status, 409);
}

TEST_F(ArtifactReceiveApi, PrepareChecksTheRecordAndTheFreeSpace) {
    // No record at all.
    const QString missing = newOpaqueId();
    transfers->reserveArtifactInLease(sessionId, missing);
    // One file serves all the manifests here, since the refusals depend on the record and the disk
    // and not on the content.
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    RawReply reply = prepare(manifestFor(missing, RecordKind::photo, file));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(codeOf(reply), "artifact-not-found");

    // A record without the alias its media would be named after.
    const QString nameless = newOpaqueId();
    // The empty first two arguments are the alias and the fingerprint, which the fixture's own
    // requests fill with the host's values.
    awaitTask(
        records->createRequestedRecord({}, {}, nameless, RecordKind::photo, CaptureQuality::standard, {}));
    transfers->reserveArtifactInLease(sessionId, nameless);
    reply = prepare(manifestFor(nameless, RecordKind::photo, file));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(codeOf(reply), "invalid-session-state");

    // Free space: the media plus 512 MiB, or no figure at all.
    const QString id = requestArtifact(RecordKind::photo);
    // One byte too little. For a photo of 10,000 bytes the need is 536,870,912 + 10,000 =
    // 536,880,912, so 536,880,911 is refused and the next value passes.
    qint64 free = file.content.sizeBytes + StorageMargins::transferMarginBytes - 1;
    bool answer = true;
    // Both variables are captured by reference, so changing them later changes the next answer
    // without replacing the method again. They must outlive the last request that asks for free
    // space.
    host.runner.addMethod(QStringLiteral("getDiskFreeBytes"), [&](const QCborValue&, MethodChannel::Reply r) {
        answer ? r.success(free) : r.success(QCborValue(QCborValue::Null));
    });
    reply = prepare(manifestFor(id, RecordKind::photo, file), 3);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(codeOf(reply), "insufficient-storage");
    // A prepare refused for space must leave nothing behind: no reserved media name and an
    // unchanged record, so that the same manifest succeeds once there is room.
    EXPECT_TRUE(transfers->reservedMediaNames().isEmpty());
    EXPECT_EQ(record(id).status, RecordStatus::requested);
    free += 1;
    EXPECT_EQ(prepare(manifestFor(id, RecordKind::photo, file), 4).status, 200);
    const QString other = requestArtifact(RecordKind::photo);
    // A null answer means the free space is unknown, and that does not block the transfer.
    answer = false;
    EXPECT_EQ(prepare(manifestFor(other, RecordKind::photo, file), 5).status, 200);
}

TEST_F(ArtifactReceiveApi, StatusNeedsTheLeaseAndItsState) {
    const QString id = requestArtifact(RecordKind::photo);
    // The lease ended: requests no longer prove anything.
    awaitTask(transfers->expireTransferLease(sessionId));
    EXPECT_EQ(status(id).status, 401);
    // The document itself says why it cannot be made.
    transfers->registerReceivingLease(hostPairId, leaseToken, sessionId);
    // The lease registered anew has no artifact reserved, so the document finds the session but
    // not the transfer. The receiver is called directly because over HTTPS an unreserved id
    // already ends in 401.
    try {
        receiver->transferStatusDocument(sessionId, id);
        ADD_FAILURE() << "no transfer state";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.code(), "artifact-not-found");
    }
    // With a session id that has no lease, the lookup fails one step earlier and the code names
    // the session instead.
    try {
        receiver->transferStatusDocument(newOpaqueId(), id);
        ADD_FAILURE() << "no lease";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), "session-not-found");
    }
}

// The cancel route answers what the cancellation did.
TEST_F(ArtifactReceiveApi, CancelAnswersItsOutcome) {
    const QString id = requestArtifact(RecordKind::photo);
    RawReply reply = ask("DELETE", id, QString());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json(reply), (QJsonObject{{QStringLiteral("result"), QStringLiteral("canceled")}}));
    // Canceling a record that is still requested removes it altogether.
    EXPECT_FALSE(records->findRecord(id));
    // The id still passes the proof check after the cancellation, so a repeated request is told
    // that it was already done rather than refused.
    reply = ask("DELETE", id, QString(), {}, {}, 3);
    EXPECT_EQ(json(reply), (QJsonObject{{QStringLiteral("result"), QStringLiteral("alreadyCanceled")}}));

    const QString done = requestArtifact(RecordKind::photo);
    const SampleFile file = photo(QStringLiteral("p.jpg"));
    const RawReply prepared = prepare(manifestFor(done, RecordKind::photo, file));
    // The upload completes the record, and from then on a cancel is refused and must leave the
    // finished record as it is.
    ASSERT_EQ(uploadFile(Kind::media, done, tokenOf(prepared, Kind::media), file).status, 200);
    reply = ask("DELETE", done, QString(), {}, {}, 4);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(codeOf(reply), "invalid-session-state");
    EXPECT_EQ(record(done).status, RecordStatus::complete);

    // Reserved, but nothing of it on this side.
    const QString unknown = newOpaqueId();
    transfers->reserveArtifactInLease(sessionId, unknown);
    reply = ask("DELETE", unknown, QString(), {}, {}, 5);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(codeOf(reply), "artifact-not-found");
}
