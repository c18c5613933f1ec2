/*
 * Runs the sender end to end against a real HTTPS server on the loopback interface and checks what
 * it reports, which requests it makes and which files it leaves. A test writes a capture into a
 * temporary folder, reserves its id in the lease, hands it off and waits on the recorded reports
 * while the fake controller answers from a scripted plan. The fixture joins the two sides: the
 * sender's client calls arrive at the controller's routes, and its status callbacks fill a list
 * per artifact id. Scripts must be set before the request they are meant for, and the lease must
 * exist before an id is reserved in it.
 */
#include "captures/send/ArtifactSender.h"

#include "NetTestSupport.h"
#include "captures/transfer/ArtifactPrepareReply.h"
#include "captures/transfer/ArtifactTransferStatusDocument.h"
#include "core/async/Completion.h"
#include "core/wire/ApiError.h"
#include "core/wire/StrictJson.h"
#include "core/wire/WireIds.h"
#include "net/client/PeerHttpClients.h"
#include "net/http/Router.h"
#include "net/server/HttpsServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString session = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString pairId = QStringLiteral("fedcba9876543210fedcba9876543210");
// The lease token and the upload token differ, so a sender that put one in the other's header
// would fail the header checks.
const QString leaseToken = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");
const QString uploadToken = QStringLiteral("ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqponmlkjih");
const QString digest = QString(64, QLatin1Char('a'));

// Pads the hexadecimal index with 'a' on the left to 32 characters, so artifact(1) is 31 times 'a'
// and then '1'. The padding is itself a hex digit, which keeps the id in the same form as the
// session and pair ids.
QString artifact(int index) {
    return QStringLiteral("%1").arg(index, 32, 16, QLatin1Char('a'));
}

// The controller's artifact routes as the sender meets them, each told by the test how to answer. A
// request told to hang is answered only as the controller goes, which waits for every handler to end.
struct Controller {
    enum class Answer { ok, fail, hang };
    struct Failure {
        // Used by the `fail` answer only; the body is sent as it stands, so a test can also send
        // text that is not JSON.
        int status = 503;
        QByteArray body;
    };

    // Port 0 lets the system pick a free port, which photo() reads back from the server. All four
    // routes lead to answer(), which tells them apart by the name given here, and that name is
    // also the key into `plan`, `received` and `headers`.
    Controller(const TestIdentity& identity) {
        auto router = std::make_shared<Router>();
        const QString base =
            QStringLiteral("/korvel/zentar/webcam/controller-sessions/<sessionId>/artifacts/<artifactId>");
        router->add("POST", base + QStringLiteral("/prepare"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        co_return co_await answer(request, QStringLiteral("prepare"));
                    });
        router->add("POST", base + QStringLiteral("/poster"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        co_return co_await answer(request, QStringLiteral("poster"));
                    });
        router->add("POST", base + QStringLiteral("/media"),
                    [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                        co_return co_await answer(request, QStringLiteral("media"));
                    });
        router->add("GET", base, [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            co_return co_await answer(request, QStringLiteral("status"));
        });
        server = bindHttpsServer(0, router, serverTlsConfiguration(identity.certificate, identity.key), {});
    }

    // The order matters: completing `released` first lets the hanging handlers run on to their
    // end, and only then can the wait for none to run succeed. The handlers use this object's
    // members, so they have to be done before those are destroyed.
    ~Controller() {
        released.complete();
        EXPECT_TRUE(handling.waitUntilNoneRuns()) << handling.count() << " handlers never ended";
    }

    // Records the request, then answers it by the plan. `route` is taken by value so that the
    // coroutine keeps its own copy across suspensions, while `request` is a reference that must
    // stay alive until the handler ends.
    QCoro::Task<HttpResponse> answer(HttpRequest& request, QString route) {
        // Counts this handler as running until the coroutine ends, also while it hangs, which is
        // what the destructor waits on.
        const RunningHandlers::Scope running = handling.enter();
        calls.append(route);
        headers.insert(route, request.headers);
        const QString id = request.params.value(QStringLiteral("artifactId"));
        QByteArray body;
        // The body is read to its end before the plan is looked at, so a request that fails or
        // hangs has still been received in full.
        while (auto piece = co_await request.body->read())
            body += *piece;
        received.insert(route, body);
        // Each planned answer is used up by one request, and an empty plan means ok. With three
        // `fail` entries for "prepare", the first three prepares fail and the fourth succeeds.
        // Testing through value() adds no entry to the hash for routes without a plan.
        const Answer how = plan.value(route).isEmpty() ? Answer::ok : plan[route].takeFirst();
        if (how == Answer::hang) {
            // Counted before the wait, so a test that sees 1 here knows that the request is being
            // held open. The count never goes down, not even after the release.
            ++hanging;
            co_await released.wait();
        }
        if (how == Answer::fail)
            co_return json(failure.status, failure.body);
        if (route == QStringLiteral("prepare")) {
            // Parsing the sender's manifest also checks that it can be read back, and it decides
            // whether the reply has a poster part.
            const ArtifactManifest manifest = parseArtifactManifest(readJsonValue(body));
            ArtifactPrepareReply reply{.artifactId = id,
                                       .media = {.committed = mediaCommitted, .uploadToken = std::nullopt},
                                       .poster = std::nullopt};
            // A token is given only for media that still has to be uploaded; a committed one gets
            // none.
            if (!mediaCommitted)
                reply.media.uploadToken = uploadToken;
            // The poster is offered as not committed even when `mediaCommitted` is set, so the
            // sender is then free to upload it and the test can see that it does not.
            if (manifest.poster)
                reply.poster = PreparedArtifactContent{.committed = false, .uploadToken = uploadToken};
            co_return json(200, artifactPrepareReplyToJson(reply));
        }
        // Only the status route follows `statusReply`; a poster or media upload that gets this far
        // is answered as complete.
        const QString status = route == QStringLiteral("status") ? statusReply : QStringLiteral("complete");
        co_return json(200, artifactTransferStatusDocumentToJson({.artifactId = id,
                                                                  .status = status,
                                                                  .progress = 1.0,
                                                                  .retryAvailable = true,
                                                                  .stableErrorCode = std::nullopt}));
    }

    static HttpResponse json(int status, const QByteArray& body) {
        HttpResponse response = HttpResponse::text(status, body);
        return response;
    }

    std::unique_ptr<HttpsServer> server;
    // Answers still to be given, by route name, first one first.
    QHash<QString, QList<Answer>> plan;
    Failure failure;
    bool mediaCommitted = false;
    // What a poll is told. The default tells the sender that the artifact is still failed, which
    // gives it no reason to send again.
    QString statusReply = QStringLiteral("failed");
    // Route names in order of arrival, added before the body is read and before any hang.
    QStringList calls;
    // Holds one body per route: a later request replaces the earlier one, so after two uploads
    // only the second is left. `headers` works the same way.
    QHash<QString, QByteArray> received;
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> headers;
    int hanging = 0;
    // Ends the hanging requests.
    Completion released;
    RunningHandlers handling;
};

// Stands in for the host's side of the sender: its fingerprint, its capture folder and its own
// records. Local copies are off until a test sets `copiesFolder`.
class TestContext : public ArtifactSenderContext {
public:
    TestContext(QString fingerprint, QString captureTemp)
        : fingerprint_(std::move(fingerprint))
        , captureTemp_(std::move(captureTemp)) {}
    QString ownFingerprint() const override { return fingerprint_; }
    QString captureTempDirectory() const override { return captureTemp_; }
    bool keepLocalCopies() const override { return copiesFolder.has_value(); }
    // Copies the files into `copiesFolder`, as the records store would, after running `duringCopy`.
    QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString artifactId, Instant, RecordKind,
                                                           CaptureResult capture, CaptureQuality,
                                                           QString) override {
        // Runs before any file is copied, so a test can change the lease while the hand-off is
        // waiting for its copy.
        if (duringCopy)
            duringCopy();
        const auto copyOf = [&](const QString& path, const QString& name) {
            const QString target = QDir(*copiesFolder).filePath(name);
            // QFile::copy does not overwrite, so a second copy under the same artifact id fails
            // and throws.
            if (!QFile::copy(path, target))
                throw std::runtime_error("copy failed");
            return target;
        };
        LocalCopyResult copied{.mediaPath = copyOf(capture.path, artifactId + QStringLiteral(".media")),
                               .posterPath = std::nullopt};
        if (capture.poster)
            copied.posterPath = copyOf(capture.poster->path, artifactId + QStringLiteral(".poster"));
        co_return copied;
    }

    // Having a value is what turns on keepLocalCopies(). The copy dereferences it unchecked and
    // does not create the folder, so a test has to do both first.
    std::optional<QString> copiesFolder;
    std::function<void()> duringCopy;

private:
    QString fingerprint_;
    QString captureTemp_;
};

// One call of the sender's report callback, kept in order so that tests can check the steps as
// well as the outcome.
struct Report {
    ArtifactTransferStatus status;
    double progress;
    bool retryAvailable;
    std::optional<QString> code;
};

class ArtifactSenderTest : public ::testing::Test {
protected:
    // The identities are shared by the whole suite and must exist before a fixture is built,
    // because both the constructor and the `controller` member's initializer dereference them.
    static void SetUpTestSuite() {
        host = new TestIdentity(TestIdentity::make(QStringLiteral("host")));
        controllerIdentity = new TestIdentity(TestIdentity::make(QStringLiteral("controller")));
    }
    static void TearDownTestSuite() {
        delete host;
        delete controllerIdentity;
    }

    ArtifactSenderTest()
        : context(host->fingerprint, dir.filePath(QStringLiteral("capture-temp")))
        , clients(pins, host->certificate, host->key)
        , transfers({.progress = progress, .setKeepAwakeReason = [](const QString&, bool) {}}) {
        // The sender and `transfers` need each other, so the sender is built on `transfers` first
        // and then handed back through setSendingJobs. The lease comes last and is what later
        // reservations refer to. The short retry delay keeps three attempts quick, while the
        // longer poll period leaves a failed state standing long enough to be seen.
        QDir().mkpath(context.captureTempDirectory());
        sender = std::make_shared<ArtifactSender>(ArtifactSender::Dependencies{
            .transfers = transfers,
            .context = context,
            .transferClient = clients.transferClient,
            .statusClient = clients.sessionClient,
            .pins = pins,
            .timings = {.retryDelay = 50ms, .pollPeriod = 2s, .progressInterval = 100ms}});
        transfers.setSendingJobs(sender);
        transfers.addSendingLease(pairId, leaseToken, session);
    }

    // Fills the file with random bytes, so that comparing an upload with the source would show
    // pieces that were lost, repeated or out of order. The file is closed, and so flushed, when
    // `file` goes out of scope on return.
    QString writeFile(const QString& name, qint64 size) {
        const QString path = QDir(context.captureTempDirectory()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(QRandomGenerator::global()->bounded(256));
        file.write(bytes);
        return path;
    }

    // Builds a capture whose file really exists and has the stated size. The digest is a fixed
    // text, not the hash of the bytes, and the controller here does not compare the two. The
    // address is that of the running server, with the fingerprint of the certificate it serves.
    CapturedArtifact photo(const QString& id, qint64 size = 4000) {
        CapturedArtifact captured;
        captured.artifactId = id;
        captured.pairId = pairId;
        captured.capturedAt = Instant::nowUtc();
        captured.controller.ip = QStringLiteral("127.0.0.1");
        captured.controller.port = controller.server->port();
        captured.controller.fingerprint = controllerIdentity->fingerprint;
        captured.controller.alias = QStringLiteral("Desk");
        captured.kind = RecordKind::photo;
        captured.capture = CaptureResult{.path = writeFile(id + QStringLiteral(".jpg"), size),
                                         .width = 640,
                                         .height = 480,
                                         .sizeBytes = size,
                                         .sha256 = digest,
                                         .durationMs = std::nullopt,
                                         .poster = nullptr};
        captured.sessionId = session;
        captured.webcamName = QStringLiteral("Camera");
        return captured;
    }

    // Starts from a photo and turns it into a video: the file is renamed from .jpg to .mp4, and a
    // poster with its own 900-byte file is added. The path has to be updated along with the
    // rename, as the sender reads it from the capture.
    CapturedArtifact video(const QString& id, qint64 size) {
        CapturedArtifact captured = photo(id, size);
        const QString mediaPath = QDir(context.captureTempDirectory()).filePath(id + QStringLiteral(".mp4"));
        QFile::rename(captured.capture.path, mediaPath);
        captured.capture.path = mediaPath;
        captured.kind = RecordKind::video;
        captured.capture.durationMs = 2000;
        captured.capture.poster = std::make_shared<CaptureResult>(
            CaptureResult{.path = writeFile(id + QStringLiteral("-poster.jpg"), 900),
                          .width = 320,
                          .height = 180,
                          .sizeBytes = 900,
                          .sha256 = digest,
                          .durationMs = std::nullopt,
                          .poster = nullptr});
        return captured;
    }

    // The id must be reserved before the hand-off, which refuses an artifact the lease does not
    // know. Returning means that the artifact was accepted, not that it was sent; the callback
    // keeps adding reports afterwards, under its own copy of the id.
    void handOff(const CapturedArtifact& captured) {
        transfers.reserveArtifactInLease(session, captured.artifactId);
        awaitTask(transfers.handOffCapturedArtifact(
            captured, [this, id = captured.artifactId](auto status, double p, bool retry, const auto& code) {
                reports[id].append({status, p, retry, code});
            }));
    }

    // Looks only at the newest report, so a state that is quickly followed by another can be
    // missed. It suits final states, or ones that last until the next poll.
    bool lastReportIs(const QString& id, ArtifactTransferStatus status, int limitMs = 60000) {
        return waitUntil(
            [&] { return !reports.value(id).isEmpty() && reports.value(id).last().status == status; },
            limitMs);
    }

    QString manifestPath(const QString& id) const {
        return QDir(context.captureTempDirectory()).filePath(id + QStringLiteral(".manifest.json"));
    }

    static TestIdentity* host;
    static TestIdentity* controllerIdentity;
    // Members are built in this order and destroyed in reverse: the folder must exist before
    // `context` takes its path, and `pins` before `clients`. The sender and the clients go before
    // the controller, whose destructor then releases what still hangs.
    QTemporaryDir dir;
    Controller controller{*controllerIdentity};
    TestContext context;
    PeerCertificatePins pins;
    PeerHttpClients clients;
    TransferProgressNotifier progress;
    ArtifactTransferNotifier transfers;
    std::shared_ptr<ArtifactSender> sender;
    QHash<QString, QList<Report>> reports;
};

TestIdentity* ArtifactSenderTest::host = nullptr;
TestIdentity* ArtifactSenderTest::controllerIdentity = nullptr;

// Hands off a photo and a video back to back and follows both to the end: requests, headers,
// reports, files and lease.
TEST_F(ArtifactSenderTest, APhotoAndAVideoReachTheControllerAndTheirFilesGo) {
    const CapturedArtifact shot = photo(artifact(1));
    const CapturedArtifact clip = video(artifact(2), 3'000'000);
    QFile media(clip.capture.path);
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    // Read before the hand-off, since the sender deletes the file once it is sent.
    const QByteArray clipBytes = media.readAll();
    handOff(shot);
    EXPECT_TRUE(QFile::exists(manifestPath(shot.artifactId)));
    handOff(clip);
    ASSERT_TRUE(lastReportIs(shot.artifactId, ArtifactTransferStatus::complete));
    ASSERT_TRUE(lastReportIs(clip.artifactId, ArtifactTransferStatus::complete));

    // The video's poster went before its media, with the controller's tokens and this host's headers.
    EXPECT_EQ(controller.calls,
              (QStringList{QStringLiteral("prepare"), QStringLiteral("media"), QStringLiteral("prepare"),
                           QStringLiteral("poster"), QStringLiteral("media")}));
    // The video was sent last, so the body and headers kept for "media" are the video's and not
    // the photo's.
    EXPECT_EQ(controller.received.value(QStringLiteral("media")), clipBytes);
    const auto mediaHeaders = controller.headers.value(QStringLiteral("media"));
    // Names are compared exactly, in lower case. A missing header gives an empty value, which
    // fails the comparison below.
    const auto header = [&](const char* name) {
        for (const auto& [key, value] : mediaHeaders)
            if (key == name)
                return value;
        return QByteArray();
    };
    EXPECT_EQ(header("x-webcam-upload-token"), uploadToken.toUtf8());
    EXPECT_EQ(header("authorization"), "Bearer " + leaseToken.toUtf8());
    EXPECT_EQ(header("x-webcam-pair-id"), pairId.toUtf8());
    EXPECT_EQ(header("x-webcam-fingerprint"), host->fingerprint.toUtf8());
    EXPECT_EQ(header("content-type"), "video/mp4");

    // Reports: queued, transferring from 0, media progress rising, complete.
    const QList<Report>& clipReports = reports.value(clip.artifactId);
    ASSERT_GE(clipReports.size(), 3);
    EXPECT_EQ(clipReports.first().status, ArtifactTransferStatus::awaitingTransfer);
    EXPECT_TRUE(clipReports.first().retryAvailable);
    EXPECT_EQ(clipReports.at(1).status, ArtifactTransferStatus::transferring);
    EXPECT_EQ(clipReports.at(1).progress, 0.0);
    // Compares each report between the first `transferring` and the last one with its predecessor.
    // With five reports it checks indexes 2 and 3; with three there is nothing between them to
    // check. Equal values are allowed.
    for (qsizetype i = 2; i + 1 < clipReports.size(); ++i)
        EXPECT_GE(clipReports.at(i).progress, clipReports.at(i - 1).progress);
    EXPECT_EQ(clipReports.last().progress, 1.0);

    for (const CapturedArtifact& sent : {shot, clip}) {
        EXPECT_FALSE(QFile::exists(sent.capture.path));
        EXPECT_FALSE(QFile::exists(manifestPath(sent.artifactId)));
        // A finished transfer leaves the lease in place: it still holds the artifact's final
        // status but no longer lists the artifact as active.
        const ArtifactTransferLease lease = *transfers.leaseOf(session);
        EXPECT_EQ(lease.transfers.value(sent.artifactId).status, ArtifactTransferStatus::complete);
        EXPECT_FALSE(lease.activeArtifactIds.contains(sent.artifactId));
    }
    EXPECT_FALSE(QFile::exists(clip.capture.poster->path));
    EXPECT_EQ(progress.progressOfArtifact(session, clip.artifactId), 1.0);
}

// Media that the controller already holds ends the job at once. The single call shows that not
// even the poster is sent, although the reply offers a token for it.
TEST_F(ArtifactSenderTest, ACommittedMediaCompletesWithoutUpload) {
    controller.mediaCommitted = true;
    const CapturedArtifact clip = video(artifact(1), 5000);
    handOff(clip);
    ASSERT_TRUE(lastReportIs(clip.artifactId, ArtifactTransferStatus::complete));
    EXPECT_EQ(controller.calls, QStringList{QStringLiteral("prepare")});
    EXPECT_FALSE(QFile::exists(clip.capture.path));
    EXPECT_FALSE(QFile::exists(manifestPath(clip.artifactId)));
}

// Each case makes the controller refuse with a different body and checks the code reported, the
// number of attempts and what is left for later. A code the sender accepts is passed on; a body
// that is not JSON, or a code with a control character in it, becomes "artifact-not-ready".
// "invalid-media" ends the job after one attempt.
TEST_F(ArtifactSenderTest, FailuresKeepTheirOwnCodeAndEndFailedAfterThreeAttempts) {
    struct Case {
        QByteArray body;
        QString reported;
        bool retryAvailable;
        int attempts;
    };
    const QList<Case> cases{
        {R"({"message":"x","code":"insufficient-storage"})", QStringLiteral("insufficient-storage"), true, 3},
        {"busy", QStringLiteral("artifact-not-ready"), true, 3},
        {R"({"code":"made-up\u0007code"})", QStringLiteral("artifact-not-ready"), true, 3},
        {R"({"code":"invalid-media"})", QStringLiteral("invalid-media"), false, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        ++index;
        // Earlier cases may still be polled and add "status" calls, so each case uses its own
        // artifact id and counts only the prepares.
        controller.calls.clear();
        controller.failure = {503, c.body};
        // Assigning a new list also drops answers left over from the case before.
        controller.plan[QStringLiteral("prepare")] = QList<Controller::Answer>(3, Controller::Answer::fail);
        const CapturedArtifact shot = photo(artifact(index));
        handOff(shot);
        ASSERT_TRUE(lastReportIs(shot.artifactId, ArtifactTransferStatus::failed)) << index;
        EXPECT_EQ(controller.calls.count(QStringLiteral("prepare")), c.attempts) << index;
        const Report last = reports.value(shot.artifactId).last();
        EXPECT_EQ(last.code, c.reported) << index;
        EXPECT_EQ(last.retryAvailable, c.retryAvailable) << index;
        // Between attempts the artifact is queued again with the failure's code.
        if (c.attempts == 3) {
            const auto& all = reports.value(shot.artifactId);
            // Three attempts have two gaps between them, hence 2. The first `awaitingTransfer`
            // report, made when the artifact was queued, does not carry this code and is not
            // counted.
            EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                    [&](const Report& r) {
                                        return r.status == ArtifactTransferStatus::awaitingTransfer &&
                                               r.code == c.reported;
                                    }),
                      2)
                << index;
        }
        const ArtifactTransferLease lease = *transfers.leaseOf(session);
        EXPECT_EQ(lease.transfers.value(shot.artifactId).stableErrorCode, c.reported);
        // A failure that can be retried keeps the artifact active in the lease and polled, so that
        // a retry on the controller can be noticed. A final one ends both.
        EXPECT_EQ(sender->isPolling(session, shot.artifactId), c.retryAvailable) << index;
        EXPECT_EQ(lease.activeArtifactIds.contains(shot.artifactId), c.retryAvailable) << index;
        // The files stay for a later attempt.
        EXPECT_TRUE(QFile::exists(shot.capture.path));
        EXPECT_TRUE(QFile::exists(manifestPath(shot.artifactId)));
    }
}

TEST_F(ArtifactSenderTest, ThePollSendsAgainWhenTheControllersUserRetries) {
    controller.failure = {503, R"({"code":"insufficient-storage"})"};
    controller.plan[QStringLiteral("prepare")] = QList<Controller::Answer>(3, Controller::Answer::fail);
    // The first status request hangs: it must not hold back the polls after it.
    controller.plan[QStringLiteral("status")] = {Controller::Answer::hang};
    controller.statusReply = QStringLiteral("awaitingTransfer");
    const CapturedArtifact shot = photo(artifact(1));
    handOff(shot);
    // The two waits must come in this order: the first sees the failure that ends the three
    // attempts, the second the success after a poll has been answered "awaitingTransfer".
    ASSERT_TRUE(lastReportIs(shot.artifactId, ArtifactTransferStatus::failed));
    ASSERT_TRUE(lastReportIs(shot.artifactId, ArtifactTransferStatus::complete));
    EXPECT_EQ(controller.hanging, 1);
    // Three planned failures and the one prepare that the poll set off, which succeeds because the
    // plan is used up by then.
    EXPECT_EQ(controller.calls.count(QStringLiteral("prepare")), 4);
    EXPECT_FALSE(sender->isPolling(session, shot.artifactId));
    // A completed artifact cannot be sent again, so asking for it throws.
    EXPECT_THROW(sender->requestResend(session, shot.artifactId), ApiError);
}

// The state arrives through the poll after three failed attempts. Unlike a failure that can be
// retried, it ends the polling, takes the artifact out of the lease and deletes its files.
TEST_F(ArtifactSenderTest, AnArtifactTheControllerCanceledIsReportedCanceled) {
    controller.failure = {503, R"({"code":"insufficient-storage"})"};
    controller.plan[QStringLiteral("prepare")] = QList<Controller::Answer>(3, Controller::Answer::fail);
    controller.statusReply = QStringLiteral("canceled");
    const CapturedArtifact shot = photo(artifact(1));
    handOff(shot);
    ASSERT_TRUE(lastReportIs(shot.artifactId, ArtifactTransferStatus::canceled));
    EXPECT_FALSE(reports.value(shot.artifactId).last().retryAvailable);
    EXPECT_FALSE(sender->isPolling(session, shot.artifactId));
    EXPECT_FALSE(transfers.leaseOf(session)->activeArtifactIds.contains(shot.artifactId));
    EXPECT_FALSE(QFile::exists(shot.capture.path));
    EXPECT_FALSE(QFile::exists(manifestPath(shot.artifactId)));
}

TEST_F(ArtifactSenderTest, ExpiryDuringAnUploadEndsItFailedAndDeletesItsFiles) {
    controller.plan[QStringLiteral("media")] = {Controller::Answer::hang};
    const CapturedArtifact clip = video(artifact(1), 200'000);
    const CapturedArtifact queued = photo(artifact(2));
    handOff(clip);
    handOff(queued);
    // Waiting for the hang makes sure that the expiry meets the video in the middle of its upload,
    // with the photo still queued behind it.
    ASSERT_TRUE(waitUntil([&] { return controller.hanging == 1; }, 20000));
    awaitTask(transfers.expireTransferLease(session));
    // Both the running and the waiting job must end the same way, and by the time the expiry has
    // been awaited.
    for (const CapturedArtifact& ended : {clip, queued}) {
        const Report last = reports.value(ended.artifactId).last();
        EXPECT_EQ(last.status, ArtifactTransferStatus::failed);
        EXPECT_FALSE(last.retryAvailable);
        EXPECT_EQ(last.code, QStringLiteral("transfer-expired"));
        EXPECT_FALSE(QFile::exists(ended.capture.path));
        EXPECT_FALSE(QFile::exists(manifestPath(ended.artifactId)));
        EXPECT_FALSE(sender->jobOf(session, ended.artifactId));
    }
    EXPECT_FALSE(QFile::exists(clip.capture.poster->path));
    EXPECT_FALSE(transfers.leaseOf(session));
}

TEST_F(ArtifactSenderTest, ACaptureOutsideCaptureTempIsRefusedAndLeavesNothing) {
    CapturedArtifact shot = photo(artifact(1));
    // Still inside the test's temporary folder, but next to capture-temp and not in it.
    const QString outside = dir.filePath(QStringLiteral("elsewhere.jpg"));
    QFile::rename(shot.capture.path, outside);
    shot.capture.path = outside;
    transfers.reserveArtifactInLease(session, shot.artifactId);
    try {
        // The empty callback is enough here, since the refusal arrives as an exception and not as
        // a report.
        awaitTask(transfers.handOffCapturedArtifact(shot, {}));
        FAIL() << "a file outside capture-temp was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("capture-write-failed"));
    }
    EXPECT_FALSE(sender->jobOf(session, shot.artifactId));
    EXPECT_FALSE(QFile::exists(manifestPath(shot.artifactId)));
    // An artifact the lease never reserved is refused as well.
    try {
        // This file lies in capture-temp, so the missing reservation is the only thing wrong with
        // it.
        awaitTask(transfers.handOffCapturedArtifact(photo(artifact(2)), {}));
        FAIL() << "an unreserved artifact was accepted";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("transfer-expired"));
    }
    EXPECT_TRUE(controller.calls.isEmpty());
}

TEST_F(ArtifactSenderTest, KeptCopiesAreSentAndSurviveTheExpiry) {
    const QString copies = dir.filePath(QStringLiteral("Records"));
    QDir().mkpath(copies);
    context.copiesFolder = copies;
    const CapturedArtifact sent = photo(artifact(1));
    QFile file(sent.capture.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Has to be read before the hand-off, which removes the capture-temp file once the copy is
    // made.
    const QByteArray bytes = file.readAll();
    handOff(sent);
    ASSERT_TRUE(lastReportIs(sent.artifactId, ArtifactTransferStatus::complete));
    EXPECT_EQ(controller.received.value(QStringLiteral("media")), bytes);
    EXPECT_FALSE(QFile::exists(sent.capture.path)); // the capture-temp file went once copied
    EXPECT_FALSE(QFile::exists(manifestPath(sent.artifactId)));
    EXPECT_TRUE(QFile::exists(QDir(copies).filePath(sent.artifactId + QStringLiteral(".media"))));

    // An upload that the expiry ends leaves the copies in place.
    controller.plan[QStringLiteral("media")] = {Controller::Answer::hang};
    const CapturedArtifact clip = video(artifact(2), 100'000);
    handOff(clip);
    ASSERT_TRUE(waitUntil([&] { return controller.hanging == 1; }, 20000));
    awaitTask(transfers.expireTransferLease(session));
    EXPECT_EQ(reports.value(clip.artifactId).last().code, QStringLiteral("transfer-expired"));
    EXPECT_TRUE(QFile::exists(QDir(copies).filePath(clip.artifactId + QStringLiteral(".media"))));
    EXPECT_TRUE(QFile::exists(QDir(copies).filePath(clip.artifactId + QStringLiteral(".poster"))));
    EXPECT_FALSE(QFile::exists(manifestPath(clip.artifactId)));
}

TEST_F(ArtifactSenderTest, ALeaseThatEndsDuringTheLocalCopyQueuesNothing) {
    const QString copies = dir.filePath(QStringLiteral("Records"));
    QDir().mkpath(copies);
    context.copiesFolder = copies;
    // Starts the expiry without awaiting it. A QCoro::Task begins to run as soon as it is called,
    // so the lease is already ending when the copy goes on.
    context.duringCopy = [this] { transfers.expireTransferLease(session); };
    const CapturedArtifact shot = photo(artifact(1));
    transfers.reserveArtifactInLease(session, shot.artifactId);
    try {
        awaitTask(transfers.handOffCapturedArtifact(shot, {}));
        FAIL() << "queued without a lease";
    } catch (const ApiError& error) {
        // The artifact was reserved, so this code comes from the lease having gone during the
        // copy, unlike the "transfer-expired" given for an id that was never reserved.
        EXPECT_EQ(error.code(), QStringLiteral("session-not-found"));
    }
    EXPECT_FALSE(sender->jobOf(session, shot.artifactId));
    EXPECT_FALSE(QFile::exists(manifestPath(shot.artifactId)));
    EXPECT_TRUE(controller.calls.isEmpty());
}

} // namespace
