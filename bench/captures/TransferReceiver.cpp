// The receiving side of the transfer benchmark: a controller with its records store in `--folder`, its
// transfer layer and the artifact routes on our HTTPS server, the host program's channel in the same
// process (free space, media probe), as a controller receives captures. The sender program is a paired
// device (pair id "1111111111111111aaaaaaaaaaaaaaaa", the same certificate) that holds a receiving
// lease, token `--lease-token`, for each of the sessions `--sessions` (ids "5555555555555555eeeeeeeeeeeeee"
// and two decimal digits from 00). Prints "READY <port>" when listening. Routes of its own:
//   POST /korvel/zentar/bench/request/<session>  a requested video record reserved in that session's
//                                                 lease: {"artifactId"}
//   GET  /korvel/zentar/bench/record/<id>         {"status", "sha256", "mediaFileName"} of the record
//   GET  /korvel/zentar/bench/stats               {"peakRssKb"} and the event loop's stall figures
//   POST /korvel/zentar/bench/stats/reset         starts the stall figures afresh
#include "../BenchProcess.h"
#include "EventLoopStall.h"
#include "captures/api/ArtifactReceiveHandlers.h"
#include "captures/followup/ArtifactFollowUp.h"
#include "captures/receive/ArtifactReceiver.h"
#include "captures/records/RecordsNotifier.h"
#include "captures/storage/StorageMargins.h"
#include "captures/transfer/ArtifactTransferNotifier.h"
#include "captures/transfer/TransferProgressNotifier.h"
#include "core/wire/WireIds.h"
#include "host/RunnerChannel.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "net/pairing/FavoriteDevicesNotifier.h"
#include "net/server/HttpsServer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QWindow>
#include <cstdio>

namespace {

const QString hostPairId = QStringLiteral("1111111111111111aaaaaaaaaaaaaaaa");

QString sessionIdOf(int index) {
    return QStringLiteral("5555555555555555eeeeeeeeeeeeee%1").arg(index, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv) {
    // The host program's channel needs a window; none is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser options;
    BenchProcess::addTlsOptions(options);
    options.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    options.addOption(
        {QStringLiteral("folder"), QStringLiteral("the records folder"), QStringLiteral("path")});
    options.addOption({QStringLiteral("lease-token"), QStringLiteral("the sessions' lease token"),
                       QStringLiteral("token")});
    options.addOption({QStringLiteral("sessions"), QStringLiteral("sessions with a lease"),
                       QStringLiteral("n"), QStringLiteral("2")});
    options.process(app);
    const QDir folder(options.value(QStringLiteral("folder")));
    const auto [certificate, key] = BenchProcess::tlsIdentity(options);

    MethodChannel channel(QStringLiteral("runner"));
    QWindow window;
    RunnerChannel runner(channel, window);

    RecordsNotifier records(folder.filePath(QStringLiteral("Records")),
                            folder.filePath(QStringLiteral("temp")));
    QCoro::waitFor(records.ready());
    TransferProgressNotifier progress;
    ArtifactTransferNotifier transfers(ArtifactTransferNotifier::Dependencies{
        .progress = progress,
        .recordOf = [&records](const QString& id) { return records.recordWithId(id); }});
    StorageMargins margins(records.folder().path(), channel);
    auto receiver = std::make_shared<ArtifactReceiver>(ArtifactReceiver::Dependencies{
        .transfers = transfers, .records = records, .margins = margins, .runner = channel});
    transfers.setReceivingJobs(receiver);
    ArtifactFollowUp followUp(receiver);
    FavoriteDevicesNotifier favorites{{[] { return std::nullopt; }, [](const QStringList&) {}}};
    FavoriteDevice host;
    host.id = hostPairId;
    host.fingerprint = certificateFingerprint(certificate);
    host.alias = QStringLiteral("Bench host");
    host.ip = QStringLiteral("127.0.0.1");
    host.pairId = QStringLiteral("2222222222222222bbbbbbbbbbbbbbbb");
    favorites.save(host);
    const QString leaseToken = options.value(QStringLiteral("lease-token"));
    const int sessions = qMax(1, options.value(QStringLiteral("sessions")).toInt());
    for (int index = 0; index < sessions; ++index)
        transfers.registerReceivingLease(hostPairId, leaseToken, sessionIdOf(index));
    // The benchmark's uploads come faster than a user's captures: the rate limits count per minute.
    ArtifactReceiveHandlers handlers([&followUp]() -> ArtifactFollowUp& { return followUp; }, favorites,
                                     [clock = qint64(0)]() mutable { return clock += 60'000'000; });

    EventLoopStallMeter stalls;
    auto router = std::make_shared<Router>();
    handlers.registerRoutes(*router, ServerStart{});
    router->add("POST", QStringLiteral("/korvel/zentar/bench/request/<session>"),
                [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    const int index = request.params.value(QStringLiteral("session")).toInt();
                    if (index < 0 || index >= sessions)
                        co_return HttpResponse::text(400, "no such session");
                    const QString id = newOpaqueId();
                    co_await records.createRequestedRecord(host.alias, host.fingerprint, id,
                                                           RecordKind::video, CaptureQuality::standard,
                                                           std::nullopt);
                    transfers.reserveArtifactInLease(sessionIdOf(index), id);
                    co_return jsonResponse(200, QJsonObject{{QStringLiteral("artifactId"), id}});
                });
    router->add("GET", QStringLiteral("/korvel/zentar/bench/record/<id>"),
                [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    const RecordEntry* found = records.findRecord(request.params.value(QStringLiteral("id")));
                    if (!found)
                        co_return HttpResponse::text(404, "no such record");
                    co_return jsonResponse(
                        200, QJsonObject{{QStringLiteral("status"), enumName(found->status)},
                                         {QStringLiteral("sha256"), found->sha256.value_or(QString())},
                                         {QStringLiteral("mediaFileName"),
                                          found->mediaFileName.value_or(QString())}});
                });
    router->add("GET", QStringLiteral("/korvel/zentar/bench/stats"),
                [&stalls](HttpRequest&) -> QCoro::Task<HttpResponse> {
                    QJsonObject figures = stalls.figures();
                    figures.insert(QStringLiteral("peakRssKb"), BenchProcess::peakRssKb());
                    co_return jsonResponse(200, figures);
                });
    router->add("POST", QStringLiteral("/korvel/zentar/bench/stats/reset"),
                [&stalls](HttpRequest&) -> QCoro::Task<HttpResponse> {
                    stalls.reset();
                    co_return HttpResponse::text(200, "reset");
                });
    auto server = bindHttpsServer(quint16(options.value(QStringLiteral("port")).toInt()), router,
                                  serverTlsConfiguration(certificate, key));
    std::printf("READY %d\n", server->port());
    std::fflush(stdout);
    const int status = app.exec();
    server->close();
    transfers.dispose();
    records.dispose();
    return status;
}
