/*
 * Runs a complete receiving controller inside the test process and plays the host against it.
 * Setup pairs the host as a favorite device and builds the layers from the records store up to the
 * HTTPS server; the request helpers then write raw HTTP over TLS with the host's certificate and
 * read the reply. The sample helpers make real media files and describe them, so that a manifest
 * matches the bytes uploaded later. Layers hold references and plain pointers to the ones below,
 * so they must be built and dropped in a fixed order.
 */
#include "ReceiveFixture.h"

#include "MediaSamples.h"
#include "captures/media/MediaReaders.h"
#include "core/wire/WireIds.h"
#include "net/http/ApiPaths.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Made once for each test suite and shared by its tests, so tests must not change them.
TestIdentity* ReceiveFixture::hostIdentity = nullptr;
TestIdentity* ReceiveFixture::controllerIdentity = nullptr;

void ReceiveFixture::SetUpTestSuite() {
    hostIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("host")));
    controllerIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("controller")));
}

void ReceiveFixture::TearDownTestSuite() {
    delete hostIdentity;
    delete controllerIdentity;
}

void ReceiveFixture::SetUp() {
    // A failure here skips the test body, but TearDown still runs with nothing built. That is why
    // stopController checks its pointers before using them.
    ASSERT_TRUE(root.isValid());
    recordsDir = root.filePath(QStringLiteral("Records"));
    captureTempDir = root.filePath(QStringLiteral("capture-temp"));
    // This local hides the fixture's member of the same name, the host program's runner, until the
    // end of the function.
    FavoriteDevice host;
    // The id is what the host sends as its pair id header, and the fingerprint must be that of the
    // certificate it connects with. The separate pair id set below marks the device as paired on
    // both sides.
    host.id = hostPairId;
    host.fingerprint = hostIdentity->fingerprint;
    host.alias = QStringLiteral("Studio");
    host.ip = QStringLiteral("127.0.0.1");
    host.pairId = QStringLiteral("2222222222222222bbbbbbbbbbbbbbbb");
    favorites.save(host);
    startController();
}

void ReceiveFixture::TearDown() {
    stopController();
}

// Each object is built after those it refers to. It may be called again after stopController to
// bring up a new controller on the same folders, with the records read from disk.
void ReceiveFixture::startController() {
    records = std::make_unique<RecordsNotifier>(recordsDir, captureTempDir);
    // The store has to finish loading before anything looks up a record in it.
    awaitTask(records->ready());
    progress = std::make_unique<TransferProgressNotifier>();
    // The callback keeps this plain pointer, so the store must outlive the transfer notifier.
    RecordsNotifier* store = records.get();
    transfers = std::make_unique<ArtifactTransferNotifier>(ArtifactTransferNotifier::Dependencies{
        .progress = *progress,
        .recordOf = [store](const QString& id) { return store->recordWithId(id); },
        .now = [this] { return now; }});
    margins = std::make_unique<StorageMargins>(recordsDir, host.channel);
    receiver =
        std::make_shared<ArtifactReceiver>(ArtifactReceiver::Dependencies{.transfers = *transfers,
                                                                          .records = *records,
                                                                          .margins = *margins,
                                                                          .runner = host.channel,
                                                                          .probeLimitMs = probeLimitMs});
    // The two need each other: the receiver is built on the notifier, so the notifier can only be
    // given the receiver afterwards.
    transfers->setReceivingJobs(receiver);
    followUp = std::make_unique<ArtifactFollowUp>(receiver);
    ArtifactFollowUp* follow = followUp.get();
    // Reading the rate limits' clock also moves it on. With the default step of 0 every reading is
    // 1,000,000; with a step of 60,000,000 the first reading gives 61,000,000 and the next
    // 121,000,000.
    handlers = std::make_unique<ArtifactReceiveHandlers>(
        [follow]() -> ArtifactFollowUp& { return *follow; }, favorites,
        [this] { return clockMicros += rateWindowPerRequest; });
    auto router = std::make_shared<Router>();
    handlers->registerRoutes(*router, ServerStart{});
    // Port 0 lets the system pick a free port, which the clients later ask the server for.
    server = bindHttpsServer(0, router,
                             serverTlsConfiguration(controllerIdentity->certificate, controllerIdentity->key),
                             serverLimits);
    if (!transfers->leaseOf(sessionId))
        transfers->registerReceivingLease(hostPairId, leaseToken, sessionId);
}

// Goes from the server down to the store, the reverse of the way up: first no more requests come
// in, then the notifier is told to end, and the store goes last because the others refer to it.
// Calling it twice does no harm, so a test may stop the controller itself before TearDown does.
void ReceiveFixture::stopController() {
    if (server)
        server->close();
    server.reset();
    if (transfers)
        transfers->dispose();
    handlers.reset();
    followUp.reset();
    receiver.reset();
    transfers.reset();
    margins.reset();
    progress.reset();
    if (records)
        records->dispose();
    records.reset();
}

// Both steps are needed for a usable artifact: without the reservation its requests are refused
// with 401, and without the record a prepare finds no artifact.
QString ReceiveFixture::requestArtifact(RecordKind kind) {
    const QString id = newOpaqueId();
    awaitTask(records->createRequestedRecord(QStringLiteral("Studio"), hostIdentity->fingerprint, id, kind,
                                             CaptureQuality::standard, {}));
    transfers->reserveArtifactInLease(sessionId, id);
    return id;
}

// Size and digest come from the bytes on disk, while type, dimensions and duration are taken as
// given. A test can therefore state wrong facts about a file that still matches its digest.
ArtifactContent ReceiveFixture::describe(const QString& path, const QString& contentType, qint64 width,
                                         qint64 height, std::optional<qint64> durationMs) {
    const QByteArray bytes = MediaSamples::read(path);
    return ArtifactContent{
        .contentType = contentType,
        .sizeBytes = bytes.size(),
        .sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
        .width = width,
        .height = height,
        .durationMs = durationMs};
}

SampleFile ReceiveFixture::photo(const QString& name, QSize size) {
    const QString path = MediaSamples::jpeg(root.path(), name, size);
    return {path, describe(path, QStringLiteral("image/jpeg"), size.width(), size.height())};
}

// A poster is a JPEG like a photo; only the default size differs.
SampleFile ReceiveFixture::poster(const QString& name, QSize size) {
    return photo(name, size);
}

// The duration is read back from the finished file rather than worked out from the number of
// frames, so it agrees with what the container says.
SampleFile ReceiveFixture::video(const QString& name, QSize size, int frames) {
    const QString path = MediaSamples::h264Mp4(root.path(), name, size, frames);
    return {path, describe(path, QStringLiteral("video/mp4"), size.width(), size.height(),
                           parseMp4Facts(path).durationMs)};
}

// The capture time is fixed for the whole test, so two calls with the same arguments give equal
// manifests. Repeated prepares depend on that, since a changed time is refused.
ArtifactManifest ReceiveFixture::manifestFor(const QString& artifactId, RecordKind kind,
                                             const SampleFile& media,
                                             const std::optional<SampleFile>& poster) const {
    ArtifactManifest manifest;
    manifest.artifactId = artifactId;
    manifest.kind = kind;
    manifest.quality = CaptureQuality::standard;
    manifest.capturedAt = capturedAt;
    manifest.media = media.content;
    if (poster)
        manifest.poster = poster->content;
    return manifest;
}

ReceiveFixture::Headers ReceiveFixture::proof() const {
    return {{"x-webcam-pair-id", hostPairId.toUtf8()},
            {"x-webcam-fingerprint", hostIdentity->fingerprint.toUtf8()},
            {"authorization", "Bearer " + leaseToken.toUtf8()}};
}

// Headers are written exactly as given, without any check, so that tests can send wrong ones. The
// blank line at the end closes the head, and the body must follow directly.
QByteArray ReceiveFixture::requestHead(const QByteArray& method, const QString& artifactId,
                                       const QString& suffix, const Headers& headers) const {
    QByteArray head = method + ' ' + apiPath("webcam/controller-sessions/").toUtf8() + sessionId.toUtf8() +
                      "/artifacts/" + artifactId.toUtf8() + suffix.toUtf8() +
                      " HTTP/1.1\r\nhost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

// Opens a connection for this one request. A replaced proof takes the place of the whole default
// proof, and even an empty list counts as one: it sends no proof at all.
RawReply ReceiveFixture::ask(const QByteArray& method, const QString& artifactId, const QString& suffix,
                             const QByteArray& body, const Headers& extra, quint8 source,
                             std::optional<Headers> replacedProof) {
    RawTlsClient client = connectFrom(source);
    return askOn(client, method, artifactId, suffix, body, replacedProof.value_or(proof()) + extra);
}

RawTlsClient ReceiveFixture::connectFrom(quint8 source) const {
    RawTlsClient client(server->port(), hostIdentity, QHostAddress(QStringLiteral("127.0.0.%1").arg(source)));
    EXPECT_TRUE(client.connected());
    return client;
}

RawReply ReceiveFixture::askOn(RawTlsClient& client, const QByteArray& method, const QString& artifactId,
                               const QString& suffix, const QByteArray& body, Headers headers) {
    // A length supplied by the test wins, which is how a body shorter than stated gets sent.
    // Otherwise it is the real body size, such as 2 for an empty JSON object. The name is compared
    // as written, in lower case.
    const bool lengthGiven = std::any_of(headers.begin(), headers.end(),
                                         [](const auto& header) { return header.first == "content-length"; });
    if (!lengthGiven && method != "GET" && method != "DELETE")
        headers.append({"content-length", QByteArray::number(body.size())});
    client.send(requestHead(method, artifactId, suffix, headers) + body);
    return client.readReply(120000);
}

std::unique_ptr<RawTlsClient> ReceiveFixture::startUpload(const QString& artifactId, const QString& token,
                                                          const SampleFile& file, qint64 bytes,
                                                          quint8 source) {
    auto client = std::make_unique<RawTlsClient>(server->port(), hostIdentity,
                                                 QHostAddress(QStringLiteral("127.0.0.%1").arg(source)));
    // The length stated is that of the whole file whatever part is sent: with a file of 10,000
    // bytes and 4,000 sent, the server still expects 6,000. No reply is read here, and the caller
    // keeps the upload open by holding on to the returned client.
    const Headers headers = proof() + Headers{{"x-webcam-upload-token", token.toUtf8()},
                                              {"content-type", file.content.contentType.toUtf8()},
                                              {"content-length", QByteArray::number(file.content.sizeBytes)}};
    client->send(requestHead("POST", artifactId, QStringLiteral("/media"), headers) +
                 MediaSamples::read(file.path).left(bytes));
    return client;
}

// The path takes its id from the manifest, so both agree; a mismatch has to be sent through ask.
RawReply ReceiveFixture::prepare(const ArtifactManifest& manifest, quint8 source) {
    return ask("POST", manifest.artifactId, QStringLiteral("/prepare"), artifactManifestToJson(manifest), {},
               source);
}

RawReply ReceiveFixture::upload(ArtifactContentKind kind, const QString& artifactId, const QString& token,
                                const QByteArray& body, const Headers& contentHeaders, quint8 source) {
    Headers headers{{"x-webcam-upload-token", token.toUtf8()}};
    headers += contentHeaders;
    return ask("POST", artifactId,
               kind == ArtifactContentKind::media ? QStringLiteral("/media") : QStringLiteral("/poster"),
               body, headers, source);
}

// Sends the file as it is on disk now, so a file changed after it was described no longer matches
// its manifest.
RawReply ReceiveFixture::uploadFile(ArtifactContentKind kind, const QString& artifactId, const QString& token,
                                    const SampleFile& file, quint8 source) {
    return upload(kind, artifactId, token, MediaSamples::read(file.path),
                  {{"content-type", file.content.contentType.toUtf8()}}, source);
}

RawReply ReceiveFixture::status(const QString& artifactId, quint8 source) {
    return ask("GET", artifactId, QString(), {}, {}, source);
}

// Gives an empty string when the reply has no such part or token, as for an error or a part
// already committed.
QString ReceiveFixture::tokenOf(const RawReply& reply, ArtifactContentKind kind) {
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    return object.value(QString::fromLatin1(nameOf(kind)))
        .toObject()
        .value(QStringLiteral("uploadToken"))
        .toString();
}

QString ReceiveFixture::codeOf(const RawReply& reply) {
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("code")).toString();
}

// Hidden files are listed too, so that leftovers of a transfer show up. The iterator promises no
// order, hence the sorting before lists are compared.
QStringList ReceiveFixture::recordsFiles() const {
    QStringList files;
    QDirIterator it(recordsDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(recordsDir).relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String(".metadata/")))
            files.append(relative);
    }
    files.sort();
    return files;
}

// A missing lease and an artifact unknown to the lease both give a default state, so the result
// alone does not tell them apart. It is a copy, and has to be fetched again after each request.
ArtifactTransferState ReceiveFixture::transferState(const QString& artifactId) const {
    const std::optional<ArtifactTransferLease> lease = transfers->leaseOf(sessionId);
    return lease ? lease->transfers.value(artifactId) : ArtifactTransferState{};
}
