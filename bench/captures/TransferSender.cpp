// The sending side of the transfer benchmark: a host whose artifact sender delivers a recorded video to
// the receiver program, as it delivers a capture to its controller: the manifest and prepare, the media
// streamed from the file, the receiver's verification and commit. `--uploads` of them run at once, each
// in a session of its own (the receiver admits one upload per session). Each upload asks the receiver
// for a requested record first; once every record is requested, each capture (a hard link to `--file`
// in `--work`, which the sender deletes once sent) goes to the sender. Prints one JSON object: per
// upload the final status, the seconds from the hand-off to the verified commit, MiB/s over them and
// the receiver's record; this process's longest event-loop stall and peak memory over the uploads.
#include "../BenchProcess.h"
#include "EventLoopStall.h"
#include "captures/media/MediaReaders.h"
#include "captures/send/ArtifactSender.h"
#include "captures/send/ArtifactSenderContext.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "net/client/PeerHttpClients.h"
#include "net/guards/RequestGuards.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString hostPairId = QStringLiteral("1111111111111111aaaaaaaaaaaaaaaa");

QString sessionIdOf(int index) {
    return QStringLiteral("5555555555555555eeeeeeeeeeeeee%1").arg(index, 2, 10, QLatin1Char('0'));
}

// The host installation as its sender reads it.
class BenchHost : public ArtifactSenderContext {
public:
    QString fingerprint;
    QString captureTemp;

    QString ownFingerprint() const override { return fingerprint; }
    QString captureTempDirectory() const override { return captureTemp; }
    bool keepLocalCopies() const override { return false; }
    QCoro::Task<LocalCopyResult> copyCaptureIntoOwnRecords(QString, Instant, RecordKind, CaptureResult,
                                                           CaptureQuality, QString) override {
        throw std::logic_error("the benchmark's host keeps no copies");
    }
};

// Where the transfers of one run go and how they are sent.
struct Run {
    PeerHttpClient& client;
    ArtifactTransferNotifier& transfers;
    ArtifactSender& sender;
    BenchHost& host;
    Device controller;
    QString file;
    QString sha256;
    MediaFacts facts;
};

QUrl benchUrl(const Device& controller, const QString& path) {
    return QUrl(QStringLiteral("https://%1:%2/korvel/zentar/bench/%3")
                    .arg(controller.ip)
                    .arg(controller.port)
                    .arg(path));
}

QCoro::Task<QJsonObject> askReceiver(Run& run, QByteArray method, QString path) {
    const PeerReply reply = co_await run.client.send(method, benchUrl(run.controller, path));
    if (!reply.isSuccess())
        throw std::runtime_error(QStringLiteral("%1 %2 answered %3")
                                     .arg(QString::fromLatin1(method), path)
                                     .arg(reply.status)
                                     .toStdString());
    co_return QJsonDocument::fromJson(reply.body).object();
}

// A requested record on the receiver for an upload in that session: its id.
QCoro::Task<QString> requestRecord(Run& run, int session) {
    const QJsonObject reply = co_await askReceiver(run, "POST", QStringLiteral("request/%1").arg(session));
    co_return reply.value(QStringLiteral("artifactId")).toString();
}

QCoro::Task<QJsonObject> upload(Run& run, int session, QString id) {
    QJsonObject result;
    try {
        // The capture engine leaves its recording in capture-temp; the sender deletes it once sent.
        const QString path = QDir(run.host.captureTemp).filePath(id + QStringLiteral(".mp4"));
        if (::link(QFile::encodeName(run.file).constData(), QFile::encodeName(path).constData()) != 0)
            throw std::runtime_error("cannot link the media into capture-temp");
        const QString sessionId = sessionIdOf(session);
        run.transfers.reserveArtifactInLease(sessionId, id);
        const CaptureResult capture{.path = path,
                                    .width = run.facts.width,
                                    .height = run.facts.height,
                                    .sizeBytes = QFileInfo(path).size(),
                                    .sha256 = run.sha256,
                                    .durationMs = run.facts.durationMs,
                                    .poster = nullptr};
        const CapturedArtifact artifact{.artifactId = id,
                                        .pairId = hostPairId,
                                        .capturedAt = Instant::nowUtc(),
                                        .controller = run.controller,
                                        .kind = RecordKind::video,
                                        .capture = capture,
                                        .quality = CaptureQuality::standard,
                                        .sessionId = sessionId,
                                        .webcamName = QStringLiteral("Bench")};
        QElapsedTimer clock;
        clock.start();
        double seconds = 0;
        std::optional<ArtifactTransferStatus> outcome;
        std::optional<QString> code;
        const auto progress = [&](ArtifactTransferStatus status, double, bool,
                                  const std::optional<QString>& error) {
            if (outcome ||
                (status != ArtifactTransferStatus::complete && status != ArtifactTransferStatus::failed))
                return;
            outcome = status;
            code = error;
            seconds = double(clock.nsecsElapsed()) / 1e9;
        };
        co_await run.sender.handOffCapturedArtifact(artifact, progress);
        // The sender tells the end through its callback; the time is taken there, this only notices it.
        while (!outcome)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        const QJsonObject record = co_await askReceiver(run, "GET", QStringLiteral("record/") + id);
        result = QJsonObject{{QStringLiteral("status"), enumName(*outcome)},
                             {QStringLiteral("code"), code.value_or(QString())},
                             {QStringLiteral("seconds"), seconds},
                             {QStringLiteral("MiBps"), double(capture.sizeBytes) / 1048576.0 / seconds},
                             {QStringLiteral("record"), record}};
    } catch (const std::exception& error) {
        result = QJsonObject{{QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
    co_return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    BenchProcess::addTlsOptions(options);
    options.addOption({QStringLiteral("receiver"), QStringLiteral("the receiver's port on 127.0.0.1"),
                       QStringLiteral("port")});
    options.addOption(
        {QStringLiteral("file"), QStringLiteral("the recording (MP4)"), QStringLiteral("path")});
    options.addOption({QStringLiteral("sha256"), QStringLiteral("its SHA-256"), QStringLiteral("hex")});
    options.addOption(
        {QStringLiteral("work"), QStringLiteral("the host's capture-temp folder"), QStringLiteral("path")});
    options.addOption({QStringLiteral("lease-token"), QStringLiteral("the sessions' lease token"),
                       QStringLiteral("token")});
    options.addOption({QStringLiteral("uploads"), QStringLiteral("uploads at once"), QStringLiteral("n"),
                       QStringLiteral("1")});
    options.process(app);

    const auto [certificate, key] = BenchProcess::tlsIdentity(options);
    PeerCertificatePins pins;
    PeerHttpClients clients(pins, certificate, key);
    TransferProgressNotifier progress;
    ArtifactTransferNotifier transfers(ArtifactTransferNotifier::Dependencies{.progress = progress});
    BenchHost host;
    host.fingerprint = certificateFingerprint(certificate);
    host.captureTemp = options.value(QStringLiteral("work"));
    auto sender = std::make_shared<ArtifactSender>(
        ArtifactSender::Dependencies{.transfers = transfers,
                                     .context = host,
                                     .transferClient = clients.transferClient,
                                     .statusClient = clients.sessionClient,
                                     .pins = pins});
    transfers.setSendingJobs(sender);
    const int count = qMax(1, options.value(QStringLiteral("uploads")).toInt());
    for (int session = 0; session < count; ++session)
        transfers.addSendingLease(hostPairId, options.value(QStringLiteral("lease-token")),
                                  sessionIdOf(session));

    Run run{.client = clients.sessionClient,
            .transfers = transfers,
            .sender = *sender,
            .host = host,
            .controller = {},
            .file = options.value(QStringLiteral("file")),
            .sha256 = options.value(QStringLiteral("sha256")),
            .facts = parseMp4Facts(options.value(QStringLiteral("file")))};
    run.controller.ip = QStringLiteral("127.0.0.1");
    run.controller.port = options.value(QStringLiteral("receiver")).toInt();
    run.controller.fingerprint = host.fingerprint;
    run.controller.alias = QStringLiteral("Bench controller");

    EventLoopStallMeter stalls;
    QJsonArray results;
    auto all = [&]() -> QCoro::Task<void> {
        QStringList ids;
        for (int session = 0; session < count; ++session)
            ids.append(co_await requestRecord(run, session));
        // The stalls are those of the uploads, not of this client's first connection (its TLS set-up).
        stalls.reset();
        std::vector<QCoro::Task<QJsonObject>> running;
        for (int session = 0; session < count; ++session)
            running.push_back(upload(run, session, ids.at(session)));
        for (auto& task : running)
            results.append(co_await std::move(task));
    };
    QCoro::waitFor(all());
    QJsonObject report = stalls.figures();
    report.insert(QStringLiteral("uploads"), results);
    report.insert(QStringLiteral("peakRssKb"), BenchProcess::peakRssKb());
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    transfers.dispose();
    return 0;
}
